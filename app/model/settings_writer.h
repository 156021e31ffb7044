// Carries changes of the settings file to the disk off the main thread. An
// assignment only hands its key's latest value over; one thread writes what
// has been handed over, every key's latest value in one replacement of the
// file, at most once per spacing, so a slider drag costs the main thread no
// disk time and the disk a few writes a second.
#pragma once

#include "app/model/settings_file.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vesh::app {

class SettingsWriter {
 public:
  // Called on the writer's thread with the reason a write failed.
  using Failed = std::function<void(const QString& reason)>;

  SettingsWriter(QString path, std::chrono::milliseconds spacing, Failed failed);
  // Writes everything handed over, then stops.
  ~SettingsWriter();
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  // The key's new value, none to remove it; returns at once.
  void change(const QString& key, std::optional<QVariant> value);
  // The key's line as it is in the file is kept beside it (keptTextPath)
  // before the first change replaces it.
  void keepBeforeReplacing(const QString& key);
  // Returns once everything handed over so far has been written, or has
  // failed to be.
  void flush();

  // Times a write of the file was tried; for tests and benchmarks.
  int writes() const;

 private:
  void run();
  void add(const SettingsChange& change);  // under the lock

  const QString path_;
  const std::chrono::milliseconds spacing_;
  const Failed failed_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  QList<SettingsChange> pending_;  // each key once, its latest value
  QHash<QString, qsizetype> pendingAt_;
  QSet<QString> keep_;
  quint64 handed_ = 0;      // changes handed over
  quint64 done_ = 0;        // of them, written or failed
  quint64 flushTo_ = 0;     // written without waiting up to here
  bool stopping_ = false;
  int writes_ = 0;
  std::thread thread_;      // last: starts once the rest is made
};

}  // namespace vesh::app
