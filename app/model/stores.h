// The usage report and the dev-server list: what the application shows about
// the machine rather than the live sessions. Both live on the main thread and
// do their slow work on the thread pool; a guard flag, not a lock, keeps one
// piece of work of each kind running at a time.
#pragma once

#include "app/model/preferences.h"
#include "app/model/usage_records.h"
#include "engine/records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QThreadPool;

namespace vesh::app {

// The threads the stores' slow work runs on, below the interface's priority.
QThreadPool* utilityPool();

class UsageStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariant report READ reportValue NOTIFY reportChanged)  // UsageReport; null until the first
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

 public:
  // The report for a UTC offset in seconds and the two Claude Code limits
  // (0: estimated from history). Runs off the main thread.
  using Scan = std::function<VeshUsageReport(std::int32_t, std::uint64_t, std::uint64_t)>;

  explicit UsageStore(Preferences& preferences, QObject* parent = nullptr);

  // A first report at once, then one every interval (a minute).
  void start();
  Q_INVOKABLE void refresh();

  const std::optional<VeshUsageReport>& report() const { return report_; }
  QVariant reportValue() const { return reportValue_; }
  bool isLoading() const { return isLoading_; }
  std::optional<VeshSessionUsage> session(const QString& id) const;

  // Seams for tests: the timer's interval (set before start) and the scan.
  void setInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }
  void setScan(Scan scan) { scan_ = std::move(scan); }

 signals:
  void reportChanged();
  void isLoadingChanged();

 private:
  void setIsLoading(bool value);

  Preferences& preferences_;
  std::optional<VeshUsageReport> report_;
  QVariant reportValue_;
  bool isLoading_ = false;
  QTimer timer_;
  Scan scan_;
};

class ServerStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList servers READ serverValues NOTIFY serversChanged)  // DevServer
  Q_PROPERTY(QDateTime lastRefresh READ lastRefresh NOTIFY lastRefreshChanged)  // invalid until the first

 public:
  explicit ServerStore(QObject* parent = nullptr);

  Q_INVOKABLE void refresh();
  // Drops every row of the server's process at once, asks the engine to stop
  // it, and lists again a moment later (a survivor comes back).
  Q_INVOKABLE void stop(const vesh::app::DevServer& server);
  // http://localhost:<port> in the browser.
  Q_INVOKABLE void open(const vesh::app::DevServer& server) const;

  const QList<DevServer>& servers() const { return servers_; }
  QVariantList serverValues() const { return serverValues_; }
  QDateTime lastRefresh() const { return lastRefresh_; }
  bool isRefreshing() const { return refreshing_; }

  // Seams for tests: the pause between a stop and the next listing, and the
  // clock that stamps lastRefresh.
  void setStopSettle(std::chrono::milliseconds settle) { stopSettle_ = settle; }
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

 signals:
  void serversChanged();
  void lastRefreshChanged();

 private:
  void setServers(QList<DevServer> servers);

  QList<DevServer> servers_;
  QVariantList serverValues_;
  QDateTime lastRefresh_;
  bool refreshing_ = false;
  // Processes being stopped, until their settle and the end of any listing
  // begun before it: such a listing would bring their rows back.
  QHash<quint32, int> stopping_;
  QList<quint32> settledDuringListing_;
  std::chrono::milliseconds stopSettle_{600};
  std::function<QDateTime()> clock_;
};

}  // namespace vesh::app
