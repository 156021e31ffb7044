// Waiting for a child the test started to end.
#pragma once

#include <QProcess>
#include <QTest>

// Waits with the event loop running: the child may be waiting on this
// process's main thread (an engine or window of the application under test
// answering it), which a blocking wait would hold until its limit. A child
// whose end the event loop has already taken in counts as ended too, but not
// a program that never started.
inline bool processEnded(QProcess& process, int timeoutMs = 60'000) {
  (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
  return process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart;
}
