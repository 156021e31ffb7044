// The tray icon's menu as a QMenu, built from the application menu's items.
#pragma once

#include "app/model/app_menu.h"

#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace vesh::shell {

using app::MenuCommand;
using app::MenuItem;

// "&" doubled, so a menu shows it instead of underlining the next letter.
QString menuText(const QString& text);

// Empties the menu and fills it with the items; choosing one calls run with
// its command and, for toggles, the new checked state.
void fillMenu(QMenu& menu, const QList<MenuItem>& items, const std::function<void(MenuCommand, bool)>& run);

}  // namespace vesh::shell
