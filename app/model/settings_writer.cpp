/*
 * Hands setting changes to one writer thread. change() merges each key's latest value into
 * pending_ under the mutex. run() batches what is pending, with at most one write per spacing,
 * writes it outside the lock and retries a failed batch together with the next one. flush() waits
 * until done_, the count of handed changes that a finished write covered, reaches the count it
 * saw.
 */
#include "app/model/settings_writer.h"

#include <utility>

namespace vesh::app {

SettingsWriter::SettingsWriter(QString path, std::chrono::milliseconds spacing, Failed failed)
    : path_(std::move(path)), spacing_(spacing), failed_(std::move(failed)), thread_([this] { run(); }) {}

SettingsWriter::~SettingsWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SettingsWriter::add(const SettingsChange& change) {
  // A key already pending keeps its place and takes the newer value: setting it to 3 and then to 5
  // before a write leaves one entry, 5.
  if (const auto at = pendingAt_.constFind(change.first); at != pendingAt_.constEnd()) {
    pending_[*at].second = change.second;
    return;
  }
  pendingAt_.insert(change.first, pending_.size());
  pending_.append(change);
}

void SettingsWriter::change(const QString& key, std::optional<QVariant> value) {
  {
    std::lock_guard lock(mutex_);
    add({key, std::move(value)});
    // Merged calls count too, so flush() waits for the write that carries them.
    ++handed_;
  }
  wake_.notify_all();
}

void SettingsWriter::keepBeforeReplacing(const QString& key) {
  std::lock_guard lock(mutex_);
  keep_.insert(key);
}

void SettingsWriter::flush() {
  std::unique_lock lock(mutex_);
  const quint64 target = handed_;
  flushTo_ = std::max(flushTo_, target);
  wake_.notify_all();
  written_.wait(lock, [&] { return done_ >= target; });
}

int SettingsWriter::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void SettingsWriter::run() {
  using Clock = std::chrono::steady_clock;
  // Starting one spacing in the past lets the first write go without waiting.
  Clock::time_point lastWrite = Clock::now() - spacing_;
  QList<SettingsChange> unwritten;  // a failed write's changes, tried again with the next
  bool lastTry = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !pending_.isEmpty(); });
    // Stopping: what failed is tried once more, at the end.
    if (pending_.isEmpty() && (unwritten.isEmpty() || lastTry)) break;
    // If a batch fails again in a round begun while stopping, the loop ends instead of retrying
    // forever.
    lastTry = stopping_;
    // Changes that come within the spacing join this write.
    wake_.wait_until(lock, lastWrite + spacing_, [&] { return stopping_ || flushTo_ > done_; });
    QList<SettingsChange> batch = std::exchange(unwritten, {});
    batch += std::exchange(pending_, {});
    // pendingAt_ holds indexes into pending_, so it is emptied together with it.
    pendingAt_.clear();
    const QSet<QString> keep = keep_;
    const quint64 upTo = handed_;
    // The disk is written with the lock released, so change() never waits on it.
    lock.unlock();

    const auto result = changeSettingsFile(path_, batch, keep);
    lastWrite = Clock::now();
    if (!result && failed_) failed_(result.error());

    lock.lock();
    ++writes_;
    if (result) {
      // After a successful write, a kept key's old line is not kept again on later replacements.
      for (const auto& change : batch) keep_.remove(change.first);
    } else {
      unwritten = std::move(batch);
    }
    // done_ advances on failure too, so flush() returns instead of waiting for a write that may
    // never succeed.
    done_ = upTo;
    written_.notify_all();
  }
}

}  // namespace vesh::app
