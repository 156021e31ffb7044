/*
 * Turns the model's menu items into QMenu actions, emptying the menu first, and routes each
 * action's trigger to the run callback with that item's command and checked state.
 */
#include "app/shell/tray_menu.h"

#include <QMenu>

namespace vesh::shell {

// The copy leaves the caller's string alone; "Save & Quit" becomes "Save && Quit", which the menu
// draws with one ampersand.
QString menuText(const QString& text) { return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

void fillMenu(QMenu& menu, const QList<MenuItem>& items, const std::function<void(MenuCommand, bool)>& run) {
  menu.clear();
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::Separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(menuText(item.text));
    action->setEnabled(item.enabled());
    action->setShortcut(item.shortcut);
    if (item.kind == MenuItem::Kind::Toggle) {
      action->setCheckable(true);
      action->setChecked(item.checked);
    }
    // Items with no command are still shown but trigger nothing.
    if (item.command != MenuCommand::None)
      QObject::connect(action, &QAction::triggered, &menu, [run, command = item.command](bool checked) {
        run(command, checked);
      });
  }
}

}  // namespace vesh::shell
