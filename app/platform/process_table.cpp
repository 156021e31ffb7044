/*
 * Reads the process table from /proc and walks its parent links. ProcSource implements Source by
 * listing the numeric /proc entries and reading each process's cwd link, comm and stat files;
 * live() hands out one shared instance. hostProcess keeps the processes whose working folder
 * equals the wanted one and whose short name marks an agent. From each of those, ancestorWhere
 * climbs parent links until the owns predicate accepts one. Both walks take any Source.
 */
#include "app/platform/process_table.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>
#include <string>

namespace vesh::platform::processes {

QString normalizedFolder(const QString& folder) {
  if (folder.isEmpty()) return {};
  return QDir::cleanPath(folder);
}

// Example: "12 (a) b) S 34 0" has its last ')' after b, so rest is "S 34 0"; the state "S" is
// skipped and "34" gives 34. A field with trailing characters such as "34x", or a negative value,
// gives none.
std::optional<Pid> parentFromStat(QByteArrayView stat) {
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  // ") S ppid ..."
  QByteArrayView rest = stat.sliced(close + 1).trimmed();
  const qsizetype stateEnd = rest.indexOf(' ');
  if (stateEnd <= 0) return std::nullopt;
  rest = rest.sliced(stateEnd + 1).trimmed();
  const qsizetype end = rest.indexOf(' ');
  const QByteArrayView field = end < 0 ? rest : rest.first(end);
  Pid parent = 0;
  const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), parent);
  if (ec != std::errc() || ptr != field.data() + field.size() || parent < 0) return std::nullopt;
  return parent;
}

namespace {

// Reads until read() reports end of file instead of trusting a file size, so the whole content
// arrives whatever size the file reports.
std::optional<QByteArray> readSmallFile(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QByteArray data(4096, Qt::Uninitialized);
  qsizetype filled = 0;
  for (;;) {
    const ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += got;
    // A full buffer doubles before the next read, 4096 to 8192 and so on, so read always has room.
    if (filled == data.size()) data.resize(data.size() * 2);
  }
  ::close(fd);
  data.truncate(filled);
  return data;
}

QByteArray procPath(Pid pid, const char* leaf) { return "/proc/" + QByteArray::number(pid) + "/" + leaf; }

class ProcSource final : public Source {
 public:
  QList<Pid> pids() const override {
    QList<Pid> out;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
    if (!dir) return out;
    while (const dirent* entry = ::readdir(dir.get())) {
      const char* name = entry->d_name;
      const char* end = name + std::char_traits<char>::length(name);
      Pid pid = 0;
      const auto [ptr, ec] = std::from_chars(name, end, pid);
      // Only names that are a whole positive number count, so "self" and "12a" are skipped.
      if (ec == std::errc() && ptr == end && pid > 0) out.append(pid);
    }
    // Sorted so the table order hostProcess walks is ascending pid.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::optional<QString> cwd(Pid pid) const override {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(procPath(pid, "cwd").constData(), buffer, sizeof buffer);
    // readlink neither terminates the text nor reports truncation, so a link that fills the whole
    // buffer is refused as possibly cut short.
    if (length <= 0 || length == ssize_t(sizeof buffer)) return std::nullopt;
    return normalizedFolder(QFile::decodeName(QByteArray(buffer, length)));
  }

  QString name(Pid pid) const override {
    const auto comm = readSmallFile(procPath(pid, "comm"));
    if (!comm) return {};
    QByteArray bytes = comm->left(256);
    // Stop at a NUL, then drop the newline the kernel appends to comm.
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) bytes.truncate(zero);
    if (bytes.endsWith('\n')) bytes.chop(1);
    return QString::fromUtf8(bytes);
  }

  std::optional<Pid> parent(Pid pid) const override {
    const auto stat = readSmallFile(procPath(pid, "stat"));
    if (!stat) return std::nullopt;
    return parentFromStat(*stat);
  }
};

}  // namespace

const Source& live() {
  // Built once on first call and shared by every caller.
  static const ProcSource source;
  return source;
}

std::optional<Pid> ancestorWhere(const Source& source, Pid start, const std::function<bool(Pid)>& owns,
                                 int maxParents) {
  Pid current = start;
  for (int step = 0; step < maxParents; ++step) {
    const auto parent = source.parent(current);
    // The walk stops at an unreadable parent and at 0 or 1, so owns() is never asked about pid 1;
    // with the default of 12, at most twelve ancestors are tried.
    if (!parent || *parent == 0 || *parent == 1) return std::nullopt;
    if (owns(*parent)) return parent;
    current = *parent;
  }
  return std::nullopt;
}

std::optional<Pid> hostProcess(const Source& source, const QString& folder, const std::function<bool(Pid)>& owns) {
  const QString wanted = normalizedFolder(folder);
  if (wanted.isEmpty()) return std::nullopt;
  QList<Pid> preferred;
  QList<Pid> fallback;
  // The name is read only for processes in the folder: one read per process.
  for (const Pid pid : source.pids()) {
    // A process whose cwd cannot be read yields none, which never equals wanted.
    if (source.cwd(pid) != wanted) continue;
    const QString name = source.name(pid);
    if (name == u"claude" || name == u"codex")
      preferred.append(pid);
    else if (name == u"node")
      fallback.append(pid);
  }
  // Every preferred candidate is walked before any fallback one; the first whose ancestors reach
  // an owner wins.
  for (const auto* list : {&preferred, &fallback}) {
    for (const Pid pid : *list) {
      if (auto host = ancestorWhere(source, pid, owns)) return host;
    }
  }
  return std::nullopt;
}

}  // namespace vesh::platform::processes
