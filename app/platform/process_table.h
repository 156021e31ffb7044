// The machine's processes as /proc shows them, and the walk from an agent
// process to the application that hosts it. The walk runs over any Source,
// so it can be checked against a made-up table.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vesh::platform::processes {

using Pid = int;

// The folder as compared with a process's working folder: "." and ".."
// components and a trailing slash removed; symbolic links are left alone.
QString normalizedFolder(const QString& folder);

// The parent id from a /proc/<pid>/stat line. The name field may hold spaces
// and ')', so the fields are read after the last ')'.
std::optional<Pid> parentFromStat(QByteArrayView stat);

class Source {
 public:
  virtual ~Source() = default;
  virtual QList<Pid> pids() const = 0;
  // Normalised; none for a process that cannot be inspected.
  virtual std::optional<QString> cwd(Pid pid) const = 0;
  // The kernel's short name ("comm"); empty when unreadable.
  virtual QString name(Pid pid) const = 0;
  virtual std::optional<Pid> parent(Pid pid) const = 0;
};

// The live table under /proc.
const Source& live();

// The nearest of start's ancestors (at most maxParents up) for which owns()
// holds; never start itself. Parent 0 or 1 ends the walk.
std::optional<Pid> ancestorWhere(const Source& source, Pid start, const std::function<bool(Pid)>& owns,
                                 int maxParents = 12);

// The ancestor that hosts an agent working in folder: processes named
// "claude" or "codex" are tried first, then "node", each in table order.
std::optional<Pid> hostProcess(const Source& source, const QString& folder, const std::function<bool(Pid)>& owns);

}  // namespace vesh::platform::processes
