// Shared by the launcher tests: the recording fakes' logs, folders and
// stand-in agent processes inside the test's temporary folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QStringList>

namespace launcher_test {

// One call of a recording fake: its name, working folder, arguments and (from
// the terminal) the QT_ variables it saw, as NAME=VALUE.
struct Record {
  QString kind;
  QString cwd;
  QStringList args;
  QStringList env;
};

inline QString scratch() { return qEnvironmentVariable("VESH_TEST_DIR"); }

inline QList<Record> records(const QString& logName) {
  QList<Record> out;
  QFile log(scratch() + "/" + logName);
  if (!log.open(QIODevice::ReadOnly)) return out;
  Record current;
  bool open = false;
  for (const QByteArray& raw : log.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (!open) {
      if (line.isEmpty()) continue;
      current = {line, {}, {}, {}};
      open = true;
    } else if (line == u"end") {
      out.append(current);
      open = false;
    } else if (line.startsWith(u"cwd ")) {
      current.cwd = line.mid(4);
    } else if (line.startsWith(u"arg ")) {
      current.args.append(line.mid(4));
    } else if (line.startsWith(u"env ")) {
      current.env.append(line.mid(4));
    }
  }
  return out;
}

// The recording xterm (and x-terminal-emulator, linked to it), claude and
// codex first on PATH.
inline void putFakesFirstOnPath() {
  qputenv("PATH", QByteArray(LAUNCHER_TEST_DIR "/fake-bin:") + qgetenv("PATH"));
}

// A new folder under the scratch folder, by its canonical path.
inline QString makeFolder(const QString& relative) {
  const QString path = scratch() + "/work/" + relative;
  if (!QDir().mkpath(path)) return {};
  return QFileInfo(path).canonicalFilePath();
}

// A long-running program whose kernel name is `name` (a link to sleep).
inline QString agentProgram(const QString& name) {
  const QString dir = scratch() + "/agents";
  QDir().mkpath(dir);
  const QString path = dir + "/" + name;
  if (!QFileInfo::exists(path)) QFile::link(QStandardPaths::findExecutable("sleep"), path);
  return path;
}

}  // namespace launcher_test
