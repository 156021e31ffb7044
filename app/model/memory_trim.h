// Gives the memory a burst (of session lists, or of the event socket's work)
// left free back to the system: glibc keeps freed blocks in its arenas, so a
// burst's peak would otherwise stay resident.
#pragma once

#include <QFuture>
#include <QObject>
#include <QTimer>

namespace vesh::app {

class MemoryTrim : public QObject {
  Q_OBJECT
 public:
  // interval: the wait after a release before trimming, and the least time
  // between two trims while releases keep coming.
  explicit MemoryTrim(QObject* parent = nullptr, int intervalMs = 2000);
  ~MemoryTrim() override;
  // Something large was let go. The first release arms the timer and later
  // ones do not push it back, so a steady stream of releases still trims
  // every interval, and a trim follows the last release.
  void released();
  // How many trims have run (for tests).
  int trims() const { return trims_; }

  // Caps glibc's arenas for the whole process (unless MALLOC_ARENA_MAX or
  // GLIBC_TUNABLES sets a cap); call before threads start.
  // Each thread that allocates may otherwise get an arena of its own, and
  // freed blocks spread over many arenas are seldom returned.
  static void limitArenas();

 private:
  void due();
  QTimer timer_;
  QFuture<void> running_;
  int trims_ = 0;
};

}  // namespace vesh::app
