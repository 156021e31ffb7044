// Starting the user's programs (a terminal, a browser, the desktop's tools)
// so they get nothing of ours but standard input, output and error: no
// socket to the service, no pipe a library keeps open.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vesh::platform {

// Starts the program (looked up on PATH) detached in `folder` (unless empty);
// it runs on after we quit. False, with the reason logged, when it could not
// be started.
bool startDetached(const QString& program, const QStringList& arguments, const QString& folder = {});

// For a QProcess we wait for: its child closes what it inherited beyond
// standard input, output and error when it execs, and gets the user's limit
// on open descriptors back. With `ownSession` it also starts a session of its
// own, as a detached program does, so our terminal's signals do not reach
// what it starts (a browser). Set before start().
void keepOnlyStandardStreams(QProcess& process, bool ownSession = false);

}  // namespace vesh::platform
