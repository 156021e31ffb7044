// The share of one core this process uses while its event loop runs: what
// the idle benchmarks measure. And the one way the benchmarks wait for what
// they measure: asleep in the event loop, so that the process's CPU time is
// the work's, not the waiting's.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

// The process's CPU time so far, user and system, in seconds.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms` milliseconds.
inline void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until done() holds (true) or `limit` has passed
// (false). done() is asked again after each batch of events; between them
// the thread sleeps until an event comes. A condition that other threads
// change without posting an event to this one needs `poll`: a timer wakes
// the loop that often to ask again. Without it, done() must change only with
// this thread's events.
template <class Done>
bool waitUntil(Done&& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll = std::chrono::milliseconds::zero()) {
  if (done()) return true;
  const QDeadlineTimer deadline(limit);
  QTimer end;  // wakes the loop at the limit however quiet it is
  end.setSingleShot(true);
  end.start(limit);
  QTimer wake;
  if (poll > poll.zero()) wake.start(poll);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// As waitUntil, but a wait that runs out ends the process with a line
// saying what did not come: a figure taken past it would be no figure, and an
// engine still behind would hold up the teardown.
template <class Done>
void awaitOrQuit(Done&& done, std::chrono::milliseconds limit, const char* what,
                 std::chrono::milliseconds poll = std::chrono::milliseconds::zero()) {
  if (waitUntil(done, limit, poll)) return;
  std::printf("%s did not come within %lld s\n", what,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
  std::fflush(stdout);
  std::_Exit(1);
}

struct CpuSpan {
  double share = 0;    // of one core: 1 is a core busy all along
  double seconds = 0;  // of wall time the event loop ran
};

// Runs the event loop for `ms` milliseconds and measures it.
inline CpuSpan cpuOver(int ms) {
  const double before = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  spin(ms);
  const double seconds = double(wall.elapsed()) / 1000;
  return {(cpuSeconds() - before) / seconds, seconds};
}

}  // namespace bench
