/*
 * Turns a program and its arguments into byte strings for the process helper's detached start,
 * logging the reason when it fails. For a QProcess the caller waits for, it installs a child
 * modifier that runs between fork and exec.
 */
#include "app/platform/launch.h"

#include "app/platform/log.h"
#include "core/util/file_limit.h"
#include "core/util/process.h"

#include <QFile>

#include <unistd.h>

#include <string>
#include <vector>

namespace vesh::platform {

bool startDetached(const QString& program, const QStringList& arguments, const QString& folder) {
  std::vector<std::string> argv{QFile::encodeName(program).toStdString()};
  for (const QString& argument : arguments) argv.push_back(argument.toLocal8Bit().toStdString());
  const auto started = process::start_detached(argv, QFile::encodeName(folder).toStdString());
  if (!started) {
    qCWarning(lcEngine).noquote() << "could not start" << program << ":"
                                  << QString::fromStdString(started.error().message());
    return false;
  }
  return true;
}

void keepOnlyStandardStreams(QProcess& process, bool ownSession) {
  // Runs in the child between fork and exec; Qt's own pipes there are
  // close-on-exec already.
  process.setChildProcessModifier([ownSession] {
    if (ownSession) ::setsid();
    // Descriptors from 3 upward are marked close-on-exec, so only 0, 1 and 2 survive the exec.
    process::close_on_exec_from(3);
    file_limit::restore_in_child();
  });
}

}  // namespace vesh::platform
