// Gives the memory a burst of session lists left free back to the system
// once the lists settle: glibc keeps freed blocks in its arenas (one per
// thread that allocated), so a burst's peak would otherwise stay resident.
#pragma once

#include <QObject>
#include <QTimer>

namespace vesh::app {

class MemoryTrim : public QObject {
  Q_OBJECT
 public:
  explicit MemoryTrim(QObject* parent = nullptr);
  // Something large was let go; trims once nothing more has come for a while.
  void released();
  // How many trims have run (for tests).
  int trims() const { return trims_; }

 private:
  void trim();
  QTimer settle_;
  int trims_ = 0;
};

}  // namespace vesh::app
