#include "app/model/memory_trim.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vesh::app {

namespace {
// Two per processor at most: the application's threads allocate little
// at once, and fewer arenas leave fewer half-empty heaps behind a burst.
constexpr int kArenasPerCore = 2;
}  // namespace

MemoryTrim::MemoryTrim(QObject* parent, int intervalMs) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(intervalMs);
  connect(&timer_, &QTimer::timeout, this, &MemoryTrim::due);
}

MemoryTrim::~MemoryTrim() { running_.waitForFinished(); }

void MemoryTrim::released() {
  // Not restarted while armed: the trim it brings comes after this release too.
  if (!timer_.isActive()) timer_.start();
}

void MemoryTrim::due() {
  // One trim at a time; one still walking the arenas is followed by another
  // after the interval, so what was freed since is not left out.
  if (running_.isRunning()) {
    timer_.start();
    return;
  }
  ++trims_;
#ifdef __GLIBC__
  // Walking every arena takes a while on a large heap: off the main thread.
  running_ = QtConcurrent::run([] { malloc_trim(0); });
#endif
}

void MemoryTrim::limitArenas() {
#ifdef __GLIBC__
  // A limit set from outside is kept, as it is for any glibc program.
  if (qEnvironmentVariableIsSet("MALLOC_ARENA_MAX") || qEnvironmentVariable("GLIBC_TUNABLES").contains(u"arena_max"))
    return;
  const int cores = std::max(1, QThread::idealThreadCount());
  mallopt(M_ARENA_MAX, kArenasPerCore * cores);
#endif
}

}  // namespace vesh::app
