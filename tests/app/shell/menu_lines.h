// The application menu as lines of text, for the tray's QMenu, the item list
// and the dashboard's menu alike: "-" for a separator, else the text, then
// "[x]"/"[ ]" for a toggle, "(off)" when it cannot be chosen, and its shortcut.
#pragma once

#include "app/model/app_menu.h"

#include <QKeySequence>
#include <QMenu>
#include <QStringList>

namespace menu_lines {

inline QString describe(const QString& text, bool separator, bool checkable, bool checked, bool enabled,
                        const QKeySequence& shortcut) {
  if (separator) return QStringLiteral("-");
  QString line = text;
  if (checkable) line += checked ? " [x]" : " [ ]";
  if (!enabled) line += " (off)";
  if (!shortcut.isEmpty()) line += " <" + shortcut.toString(QKeySequence::PortableText) + ">";
  return line;
}

inline QStringList describe(const QList<vesh::app::MenuItem>& items) {
  using Kind = vesh::app::MenuItem::Kind;
  QStringList lines;
  for (const auto& item : items)
    lines << describe(item.text, item.kind == Kind::Separator, item.kind == Kind::Toggle, item.checked,
                      item.enabled(), item.shortcut);
  return lines;
}

inline QStringList describe(const QMenu& menu) {
  QStringList lines;
  for (const QAction* action : menu.actions())
    lines << describe(action->text(), action->isSeparator(), action->isCheckable(), action->isChecked(),
                      action->isEnabled(), action->shortcut());
  return lines;
}

// The QMenu's lines around the account block, with the settings as given
// ("&" doubled, as a QMenu needs it).
inline QStringList menuWith(const QStringList& accountBlock, bool muted = false, bool hideNotch = false,
                            const QString& version = "1.2.3") {
  const auto toggle = [](const char* text, bool on) { return QString(text) + (on ? " [x]" : " [ ]"); };
  return QStringList{"Open Dashboard <Ctrl+D>", "-"} + accountBlock +
         QStringList{"-", "Vesh Agent v" + version + " (off)", "Check for Updates…", "-",
                     toggle("Mute Updates", muted), toggle("Hide Notch", hideNotch), "-", "Settings… <Ctrl+,>", "-",
                     "Quit Vesh Agent <Ctrl+Q>"};
}

const QStringList kSignedOut{"Not signed in (off)", "Sign in…"};

}  // namespace menu_lines
