// The usage report and the dev-server list: what the application shows about
// the machine rather than the live sessions. Both live on the main thread and
// do their slow work on the thread pool.
#pragma once

#include "app/model/preferences.h"
#include "engine/records.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vesh::app {

class UsageStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

 public:
  explicit UsageStore(Preferences& preferences, QObject* parent = nullptr);

  // A first report at once, then one a minute.
  void start();
  Q_INVOKABLE void refresh();

  const std::optional<VeshUsageReport>& report() const { return report_; }
  bool isLoading() const { return isLoading_; }
  std::optional<VeshSessionUsage> session(const QString& id) const;

 signals:
  void reportChanged();
  void isLoadingChanged();

 private:
  Preferences& preferences_;
  std::optional<VeshUsageReport> report_;
  bool isLoading_ = false;
};

class ServerStore : public QObject {
  Q_OBJECT

 public:
  explicit ServerStore(QObject* parent = nullptr);

  Q_INVOKABLE void refresh();

 signals:
  void serversChanged();
};

}  // namespace vesh::app
