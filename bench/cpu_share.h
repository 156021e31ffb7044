// The share of one core this process uses while its event loop runs: what
// the idle benchmarks measure.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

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
