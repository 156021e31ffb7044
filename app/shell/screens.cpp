/*
 * With VESH_SCREENS naming a folder, this writes PNGs of the dashboard window, the tray icon's
 * symbols and the tray menu in four account states into that folder, then ends the event loop. The
 * writing waits for the dashboard's first frame when there is a dashboard, then polls a timer
 * until the file named by VESH_SCREENS_SEEDED exists or about 600 ticks have passed. The exit
 * status is 0 only when the folder was made and every image was written.
 */
#include "app/shell/screens.h"

#include "app/platform/log.h"
#include "app/shell/shell.h"
#include "app/shell/tray_icon.h"
#include "app/shell/tray_menu.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QFile>
#include <QTimer>

namespace vesh::shell {
namespace {

bool save(const QImage& image, const QString& folder, const QString& name) {
  const QString path = folder + '/' + name + ".png";
  if (image.save(path)) return true;
  qCWarning(lcEngine).noquote() << "could not write" << path;
  return false;
}

// The icon as a tray shows it: on a dark and on a light panel strip.
QImage trayStrip(const QString& symbol) {
  constexpr int kIcon = 24, kPad = 8;
  // Each half is 24 + 2 × 8 = 40 pixels square, so the strip is 80 × 40 and the icon sits 8 pixels
  // in from each half's corner.
  QImage strip(2 * (kIcon + 2 * kPad), kIcon + 2 * kPad, QImage::Format_ARGB32);
  QPainter painter(&strip);
  painter.fillRect(0, 0, strip.width() / 2, strip.height(), QColor("#2b2b2b"));
  painter.fillRect(strip.width() / 2, 0, strip.width() / 2, strip.height(), QColor("#e8e8e6"));
  const QPixmap icon = trayIcon(symbol).pixmap(kIcon, kIcon);
  painter.drawPixmap(kPad, kPad, icon);
  painter.drawPixmap(strip.width() / 2 + kPad, kPad, icon);
  return strip;
}

// The tray menu for a made-up account, drawn as it opens.
QImage trayMenu(std::optional<app::Account> account) {
  QMenu menu;
  // The command callback does nothing: the menu is only drawn, never used.
  fillMenu(menu, app::menuItems({std::move(account), false, true, QCoreApplication::applicationVersion()}),
           [](MenuCommand, bool) {});
  // Polishing and sizing first make the grab the size the menu would open at.
  menu.ensurePolished();
  menu.adjustSize();
  return menu.grab().toImage();
}

app::Account account(std::optional<app::Subscription> subscription) {
  app::Account account;
  account.email = QStringLiteral("dev@example.com");
  account.name = QStringLiteral("Dev");
  account.subscription = std::move(subscription);
  return account;
}

app::Subscription plan(bool active) {
  app::Subscription plan;
  plan.planName = QStringLiteral("Monthly");
  plan.status = active ? QStringLiteral("active") : QStringLiteral("past_due");
  plan.active = active;
  return plan;
}

void writeAll(Shell& shell, const QString& folder) {
  bool ok = QDir().mkpath(folder);
  if (QQuickWindow* dashboard = shell.dashboard())
    ok = save(dashboard->grabWindow(), folder, "dashboard-placeholder-default") && ok;
  for (const QString& symbol : {menuBarSymbol(false, false), menuBarSymbol(false, true), menuBarSymbol(true, false)})
    ok = save(trayStrip(symbol), folder, "tray-icon-" + QString(symbol).replace('.', '-')) && ok;
  ok = save(trayMenu(std::nullopt), folder, "tray-menu-signed-out") && ok;
  ok = save(trayMenu(account(std::nullopt)), folder, "tray-menu-no-plan") && ok;
  ok = save(trayMenu(account(plan(true))), folder, "tray-menu-active") && ok;
  ok = save(trayMenu(account(plan(false))), folder, "tray-menu-inactive") && ok;
  // The exit takes effect on the running event loop, so writeAll runs from the timer.
  QCoreApplication::exit(ok ? 0 : 1);
}

}  // namespace

bool writeScreensIfAsked(Shell& shell) {
  const QString folder = qEnvironmentVariable("VESH_SCREENS");
  if (folder.isEmpty()) return false;
  QQuickWindow* dashboard = shell.dashboard();
  // The screens script seeds live sessions through the real hook and then
  // creates this file; until it exists there is nothing to draw.
  const QString seeded = qEnvironmentVariable("VESH_SCREENS_SEEDED");
  auto writeWhenSeeded = [&shell, folder, seeded] {
    auto* poll = new QTimer(&shell);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &shell, folder, seeded, tries = 0]() mutable {
      // With no seed file named, this writes at once. Otherwise tries only counts ticks on which
      // the file is missing, and the 600th such tick writes anyway.
      if (!seeded.isEmpty() && !QFile::exists(seeded) && ++tries < 600) return;
      // Stopping prevents further timeouts before the deferred delete runs.
      poll->deleteLater();
      poll->stop();
      writeAll(shell, folder);
    });
    poll->start(0);
  };
  if (!dashboard) {
    writeWhenSeeded();
    return true;
  }
  // After the first frame has reached the screen.
  QObject::connect(dashboard, &QQuickWindow::frameSwapped, dashboard, writeWhenSeeded, Qt::SingleShotConnection);
  return true;
}

}  // namespace vesh::shell
