#include "app/shell/tray_icon.h"

#include "app/kit/symbols.h"
#include "app/model/app_model.h"
#include "app/platform/log.h"

#include <QApplication>
#include <QPainter>

namespace vesh::shell {

QIcon trayIcon(const QString& symbol) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    const QSize glyph(size * 3 / 4, size * 3 / 4);
    // A dark halo under a light glyph: readable whatever the panel's colour.
    const QImage light = kit::symbolImage(symbol + "?color=f4f4f2", glyph);
    const QImage dark = kit::symbolImage(symbol + "?color=1d1c1a", glyph);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QPoint origin((size - glyph.width()) / 2, (size - glyph.height()) / 2);
    painter.setOpacity(0.55);
    for (QPoint offset : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
      painter.drawImage(origin + offset, dark);
    painter.setOpacity(1);
    painter.drawImage(origin, light);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

TrayIcon::TrayIcon(app::AppModel& model, Run run, QObject* parent)
    : QObject(parent), model_(model), run_(std::move(run)) {
  // Built afresh each time it opens, so it always shows the model as it is.
  connect(&menu_, &QMenu::aboutToShow, this, &TrayIcon::rebuildMenu);
  rebuildMenu();
  tray_.setContextMenu(&menu_);
  tray_.setToolTip(QStringLiteral("Vesh Agent"));
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
      run_(MenuCommand::OpenDashboard, false);
  });
  connect(&model_.menu(), &app::AppMenu::symbolChanged, this, &TrayIcon::update);
  connect(&model_.preferences(), &app::Preferences::showMenuBarIconChanged, this, &TrayIcon::update);
  update();
  connect(&hostWatch_, &platform::TrayWatch::changed, this, &TrayIcon::checkHost);
  checkHost();
}

void TrayIcon::rebuildMenu() { fillMenu(menu_, model_.menu().items(), run_); }

void TrayIcon::checkHost() {
  const bool present = QSystemTrayIcon::isSystemTrayAvailable();
  if (present == hostPresent_) return;
  // Said once each time it changes, not on every look.
  if (!present)
    qCInfo(lcEngine) << "no tray host: the tray menu is offered in the dashboard's sidebar";
  else if (hostPresent_)
    qCInfo(lcEngine) << "a tray host is back: the tray menu is on the tray icon";
  hostPresent_ = present;
  placeMenu();
  emit hostPresentChanged();
}

// The menu goes wherever the icon is not: without a tray host, or with the
// icon turned off, the sidebar is the only way to Quit or check for updates.
void TrayIcon::placeMenu() {
  if (!hostPresent_) return;  // not looked yet
  model_.menu().setInWindow(!*hostPresent_ || !model_.preferences().showMenuBarIcon());
}

void TrayIcon::update() {
  const QString symbol = model_.menu().symbol();
  if (symbol != symbol_) {
    symbol_ = symbol;
    tray_.setIcon(trayIcon(symbol));
    emit symbolChanged();
  }
  tray_.setVisible(model_.preferences().showMenuBarIcon());
  placeMenu();
}

}  // namespace vesh::shell
