// Waiting for a child the test started to end.
#pragma once

#include <QProcess>

// QProcess::waitForFinished is false for a child whose end the event loop has
// already taken in (a QTRY wait or qWait runs it): count that as ended too,
// but not a program that never started.
inline bool processEnded(QProcess& process, int timeoutMs = 30'000) {
  if (process.state() == QProcess::NotRunning) return process.error() != QProcess::FailedToStart;
  return process.waitForFinished(timeoutMs);
}
