/*
 * Gives server cards their titles, opens a server's project folder, and keeps a server store
 * refreshed while the page is active. serverTitle and openServerFolder are plain helpers that
 * ServerTexts hands to QML. ServersRefresher ties a QTimer to the store's refresh: setActive
 * starts and stops the timer, and setStore refreshes at once when it is already active.
 */
#include "app/dashboard/workspace/servers_page.h"

#include "app/platform/desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <array>

namespace vesh::dashboard {
namespace {
// Read only by the constructor, so setDefaultInterval affects refreshers made afterwards, not
// running ones.
int defaultInterval = 5000;
}

QString serverTitle(const QString& framework, const QString& cwd) {
  static const std::array<QLatin1StringView, 9> runtimes{
      QLatin1StringView("node"), QLatin1StringView("bun"),  QLatin1StringView("deno"),
      QLatin1StringView("python"), QLatin1StringView("python3"), QLatin1StringView("ruby"),
      QLatin1StringView("java"), QLatin1StringView("php"),  QLatin1StringView("go")};
  const QString lower = framework.toLower();
  // The match is on the lower-cased name, so "Node" counts; an empty cwd keeps the framework. For
  // example, ("python", "/src/shop/") gives "shop".
  if (cwd.isEmpty() || std::find(runtimes.begin(), runtimes.end(), lower) == runtimes.end()) return framework;
  const QString name = QFileInfo(QDir::cleanPath(cwd)).fileName();
  // A root folder such as "/" has no file name, so the title falls back to the framework.
  return name.isEmpty() ? framework : name;
}

bool openServerFolder(const QString& cwd) {
  if (cwd.isEmpty() || !QDir::isAbsolutePath(cwd)) return false;
  const QFileInfo info(cwd);
  if (!info.isDir()) return false;
  return platform::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

ServersRefresher::ServersRefresher(QObject* parent) : QObject(parent) {
  timer_.setInterval(defaultInterval);
  connect(&timer_, &QTimer::timeout, this, &ServersRefresher::tick);
}

// When still active, this also asks the store for one last refresh, as any switch off does.
ServersRefresher::~ServersRefresher() { setActive(false); }

void ServersRefresher::setDefaultInterval(int milliseconds) { defaultInterval = milliseconds; }

void ServersRefresher::setStore(app::ServerStore* store) {
  if (store == store_) return;
  store_ = store;
  emit storeChanged();
  if (active_ && store_) store_->refresh();
}

void ServersRefresher::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active_) {
    timer_.start();
  } else {
    timer_.stop();
  }
  // Coming on screen lists at once; leaving lists one last time.
  if (store_) store_->refresh();
  emit activeChanged();
}

void ServersRefresher::setInterval(int milliseconds) {
  if (milliseconds == timer_.interval()) return;
  timer_.setInterval(milliseconds);
  emit intervalChanged();
}

void ServersRefresher::tick() {
  // Skipped while a listing runs, so slow listings never pile up.
  if (store_ && !store_->isRefreshing()) store_->refresh();
}

}  // namespace vesh::dashboard
