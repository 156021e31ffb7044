#include "app/model/stores.h"

#include "app/model/background.h"

#include "app/platform/desktop.h"
#include "app/platform/log.h"
#include "engine/functions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <utility>

namespace vesh::app {
namespace {

using namespace std::chrono_literals;

// A negative limit in the settings means "not set", as 0 does.
std::uint64_t limit(qint64 value) { return static_cast<std::uint64_t>(std::max<qint64>(value, 0)); }

struct Scanned {
  VeshUsageReport report;
  QVariant value;  // the report converted for the views, on the scanning thread
};

// How far below the interface the stores' threads run. Linux keeps the nice
// value per thread, the scan's own threads inherit it, and within the
// application's session it lets the main thread in first whenever it wakes.
constexpr int kUtilityNice = 10;

// Once per thread: raising is allowed, lowering again is not, which is why
// these threads serve only the utility pool.
void lowerThisThread() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) ::setpriority(PRIO_PROCESS, self, std::min(nice + kUtilityNice, 19));
}

// Runs `work` on the utility pool and hands its result to `done` on the main
// thread, unless the context is gone by then. A failed `work` hands none.
template <typename Work, typename Done>
void inBackground(QObject* context, Work work, Done done) {
  using Result = std::invoke_result_t<Work>;
  runInBackground(
      utilityPool(), context,
      [work = std::move(work)]() -> std::optional<Result> {
        lowerThisThread();
        try {
          return work();
        } catch (const std::exception& e) {
          qCWarning(lcEngine) << "background work failed:" << e.what();
          return std::nullopt;
        }
      },
      std::move(done));
}

// A report that differs only in when it was made is no news: taken as a
// change, it would redraw every row and card it feeds once a minute.
bool sameFigures(const VeshUsageReport& shown, VeshUsageReport& fresh) {
  const std::int64_t generated = fresh.generated_ms;
  fresh.generated_ms = shown.generated_ms;
  const bool same = shown == fresh;
  fresh.generated_ms = generated;
  return same;
}

}  // namespace

QThreadPool* utilityPool() {
  // Owned by the application, so that it waits for running work before the
  // process's statics (the scan's cache among them) are torn down.
  static QPointer<QThreadPool> pool;
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setMaxThreadCount(4);
  }
  return pool;
}

UsageStore::UsageStore(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences), scan_(&vesh::usage_report) {
  timer_.setInterval(60s);
  connect(&timer_, &QTimer::timeout, this, &UsageStore::refresh);
}

void UsageStore::start() {
  refresh();
  timer_.start();
}

void UsageStore::refresh() {
  if (isLoading_) return;  // the running scan's result is on its way
  setIsLoading(true);
  // Read at every refresh, so that a change of time zone shows in the next report.
  const auto offset = static_cast<std::int32_t>(QDateTime::currentDateTime().offsetFromUtc());
  const auto fiveHour = limit(preferences_.claudeFiveHourLimit());
  const auto weekly = limit(preferences_.claudeWeeklyLimit());
  inBackground(
      this,
      [scan = scan_, offset, fiveHour, weekly] {
        Scanned scanned{scan(offset, fiveHour, weekly), {}};
        scanned.value = QVariant::fromValue(UsageReport::from(scanned.report));
        return scanned;
      },
      [this](std::optional<Scanned> scanned) {
        if (scanned && (!report_ || !sameFigures(*report_, scanned->report))) {
          report_ = std::move(scanned->report);
          reportValue_ = std::move(scanned->value);
          emit reportChanged();
        }
        setIsLoading(false);
      });
}

std::optional<VeshSessionUsage> UsageStore::session(const QString& id) const {
  if (!report_) return std::nullopt;
  const std::string key = id.toStdString();
  auto found = std::ranges::find(report_->sessions, key, &VeshSessionUsage::id);
  if (found == report_->sessions.end()) return std::nullopt;
  return *found;
}

void UsageStore::setIsLoading(bool value) {
  if (isLoading_ == value) return;
  isLoading_ = value;
  emit isLoadingChanged();
}

ServerStore::ServerStore(QObject* parent)
    : QObject(parent), clock_([] { return QDateTime::currentDateTimeUtc(); }) {}

void ServerStore::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  inBackground(
      this,
      [] {
        QList<DevServer> list;
        for (const auto& server : vesh::dev_servers()) list.append(DevServer::from(server));
        return list;
      },
      [this](std::optional<QList<DevServer>> list) {
        if (list) {
          list->removeIf([&](const DevServer& s) { return stopping_.contains(s.pid); });
          setServers(std::move(*list));
        }
        const QDateTime now = clock_();
        if (now != lastRefresh_) {
          lastRefresh_ = now;
          emit lastRefreshChanged();
        }
        refreshing_ = false;
        // Stops that settled while this listing was out are let go now, and
        // listed again by a listing of their own.
        const QList<quint32> settled = std::exchange(settledDuringListing_, {});
        for (const quint32 pid : settled)
          if (--stopping_[pid] <= 0) stopping_.remove(pid);
        if (!settled.isEmpty()) refresh();
      });
}

void ServerStore::stop(const DevServer& server) {
  // The row goes before the process does; a survivor comes back with the next listing.
  QList<DevServer> remaining = servers_;
  remaining.removeIf([&](const DevServer& s) { return s.pid == server.pid; });
  setServers(std::move(remaining));
  ++stopping_[server.pid];
  inBackground(
      this,
      [pid = server.pid, port = server.port] {
        // The process the card showed, only while it still listens there:
        // its id alone may since belong to another listing.
        const auto listed = vesh::dev_servers();
        if (std::ranges::none_of(listed, [&](const vesh::VeshDevServer& s) { return s.pid == pid && int(s.port) == port; }))
          return false;
        return vesh::stop_dev_server(pid);
      },
      [this, pid = server.pid](std::optional<bool>) {
        QTimer::singleShot(stopSettle_, this, [this, pid] {
          if (refreshing_) {
            // The listing under way may have begun before the process ended.
            settledDuringListing_.append(pid);
            return;
          }
          if (--stopping_[pid] <= 0) stopping_.remove(pid);
          refresh();
        });
      });
}

void ServerStore::open(const DevServer& server) const {
  if (server.port <= 0 || server.port > 65535) return;
  platform::openUrl(QUrl(QStringLiteral("http://localhost:%1").arg(server.port)));
}

void ServerStore::setServers(QList<DevServer> servers) {
  if (servers == servers_) return;
  servers_ = std::move(servers);
  serverValues_.clear();
  serverValues_.reserve(servers_.size());
  for (const auto& server : servers_) serverValues_.append(QVariant::fromValue(server));
  emit serversChanged();
}

}  // namespace vesh::app
