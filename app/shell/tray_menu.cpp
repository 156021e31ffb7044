#include "app/shell/tray_menu.h"

#include "app/model/outside_text.h"

#include <QMenu>

namespace vesh::shell {

QString menuText(const QString& outside) {
  // In a menu entry a tab starts the shortcut column, a line feed breaks the
  // entry and "&" marks a mnemonic: none of them is plain there.
  return app::outside::line(outside).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QList<MenuItem> trayMenuItems(const MenuState& state) {
  using Kind = MenuItem::Kind;
  const auto button = [](QString text, MenuCommand command, QKeySequence shortcut = {}) {
    return MenuItem{Kind::Button, std::move(text), command, false, std::move(shortcut)};
  };
  const auto line = [](QString text) { return MenuItem{Kind::Text, std::move(text), MenuCommand::None, false, {}}; };
  const auto toggle = [](QString text, MenuCommand command, bool checked) {
    return MenuItem{Kind::Toggle, std::move(text), command, checked, {}};
  };
  const MenuItem separator{};

  QList<MenuItem> items;
  items << button(QStringLiteral("Open Dashboard"), MenuCommand::OpenDashboard, QKeySequence(Qt::CTRL | Qt::Key_D))
        << separator;
  if (!state.account) {
    items << line(QStringLiteral("Not signed in")) << button(QStringLiteral("Sign in…"), MenuCommand::SignIn);
  } else {
    items << line(QStringLiteral("Signed in · ") + menuText(state.account->email));
    if (const auto& plan = state.account->subscription) {
      QString text = QStringLiteral("Plan: ") + menuText(plan->planName);
      if (!plan->active) text += QStringLiteral(" (") + menuText(plan->status) + QLatin1Char(')');
      items << line(text);
      if (!plan->active) items << button(QStringLiteral("Renew plan…"), MenuCommand::OpenPricing);
    } else {
      items << line(QStringLiteral("Plan: none")) << button(QStringLiteral("Choose a plan…"), MenuCommand::OpenPricing);
    }
  }
  items << separator << line(QStringLiteral("Vesh Agent v") + menuText(state.version))
        << button(QStringLiteral("Check for Updates…"), MenuCommand::CheckForUpdates) << separator
        << toggle(QStringLiteral("Mute Updates"), MenuCommand::Mute, state.muted)
        << toggle(QStringLiteral("Hide Notch"), MenuCommand::HideNotch, !state.notchEnabled)
        << separator
        << button(QStringLiteral("Settings…"), MenuCommand::Settings, QKeySequence(Qt::CTRL | Qt::Key_Comma))
        << separator
        << button(QStringLiteral("Quit Vesh Agent"), MenuCommand::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
  return items;
}

void fillMenu(QMenu& menu, const QList<MenuItem>& items, const std::function<void(MenuCommand, bool)>& run) {
  menu.clear();
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::Separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(item.text);
    action->setEnabled(item.enabled());
    action->setShortcut(item.shortcut);
    if (item.kind == MenuItem::Kind::Toggle) {
      action->setCheckable(true);
      action->setChecked(item.checked);
    }
    if (item.command != MenuCommand::None)
      QObject::connect(action, &QAction::triggered, &menu, [run, command = item.command](bool checked) {
        run(command, checked);
      });
  }
}

}  // namespace vesh::shell
