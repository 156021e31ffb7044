#include "app/model/memory_trim.h"

#include <QtConcurrent/QtConcurrentRun>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vesh::app {

namespace {
// Long enough for a burst to be over, short enough that the peak is not
// left standing for long.
constexpr int kSettleMs = 2000;
}  // namespace

MemoryTrim::MemoryTrim(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &MemoryTrim::trim);
}

void MemoryTrim::released() { settle_.start(); }

void MemoryTrim::trim() {
  ++trims_;
#ifdef __GLIBC__
  // Walking every arena takes a while on a large heap: off the main thread.
  (void)QtConcurrent::run([] { malloc_trim(0); });
#endif
}

}  // namespace vesh::app
