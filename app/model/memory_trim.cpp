#include "app/model/memory_trim.h"

#include <QtConcurrent/QtConcurrentRun>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vesh::app {

namespace {
// glibc allows eight per processor. A handful of our threads allocate at
// once; each further arena keeps its own half-empty heaps after a burst
// (measured with 3,000 hook events: 30 s later +148 % resident with the
// default, +25 % with sixteen, +9 % with four).
constexpr int kArenas = 4;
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
  mallopt(M_ARENA_MAX, kArenas);
#endif
}

}  // namespace vesh::app
