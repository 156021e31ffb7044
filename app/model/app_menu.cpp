/*
 * Builds the application menu as a flat list of rows and serves it to QML as a list model.
 * menuItems is a pure function of a MenuState snapshot: account, mute state, notch setting and
 * version. AppMenu rebuilds the list on account, mute and notch changes, and resets the model only
 * when the rows differ. The menu-bar symbol is tracked separately, from mute and session changes.
 * trigger emits triggered for a row on a later event-loop turn rather than at once.
 */
#include "app/model/app_menu.h"

#include "app/model/app_model.h"
#include "app/model/outside_text.h"

#include <QCoreApplication>

namespace vesh::app {

QList<MenuItem> menuItems(const MenuState& state) {
  using Kind = MenuItem::Kind;
  const auto button = [](QString text, MenuCommand command, QKeySequence shortcut = {}) {
    return MenuItem{Kind::Button, std::move(text), command, false, std::move(shortcut)};
  };
  const auto line = [](QString text) { return MenuItem{Kind::Text, std::move(text), MenuCommand::None, false, {}}; };
  const auto toggle = [](QString text, MenuCommand command, bool checked) {
    return MenuItem{Kind::Toggle, std::move(text), command, checked, {}};
  };
  // In a menu entry a tab and a line feed act (shortcut column, line break):
  // outside text keeps them as markers.
  const auto outside = [](const QString& text) { return outside::line(text); };
  // This value-initialised item is what the list puts between groups.
  const MenuItem separator{};

  QList<MenuItem> items;
  items << button(QStringLiteral("Open Dashboard"), MenuCommand::OpenDashboard, QKeySequence(Qt::CTRL | Qt::Key_D))
        << separator;
  // A signed-out user gets a notice and a sign-in button. A signed-in user gets the email and a
  // plan line. An inactive plan shows its status in parentheses and adds a renew button, and no
  // subscription offers a plan choice.
  if (!state.account) {
    items << line(QStringLiteral("Not signed in")) << button(QStringLiteral("Sign in…"), MenuCommand::SignIn);
  } else {
    items << line(QStringLiteral("Signed in · ") + outside(state.account->email));
    if (const auto& plan = state.account->subscription) {
      QString text = QStringLiteral("Plan: ") + outside(plan->planName);
      if (!plan->active) text += QStringLiteral(" (") + outside(plan->status) + QLatin1Char(')');
      items << line(text);
      if (!plan->active) items << button(QStringLiteral("Renew plan…"), MenuCommand::OpenPricing);
    } else {
      items << line(QStringLiteral("Plan: none")) << button(QStringLiteral("Choose a plan…"), MenuCommand::OpenPricing);
    }
  }
  items << separator << line(QStringLiteral("Vesh Agent v") + outside(state.version))
        << button(QStringLiteral("Check for Updates…"), MenuCommand::CheckForUpdates) << separator
        << toggle(QStringLiteral("Mute Updates"), MenuCommand::Mute, state.muted)
        << toggle(QStringLiteral("Hide Notch"), MenuCommand::HideNotch, !state.notchEnabled)
        << separator
        << button(QStringLiteral("Settings…"), MenuCommand::Settings, QKeySequence(Qt::CTRL | Qt::Key_Comma))
        << separator
        << button(QStringLiteral("Quit Vesh Agent"), MenuCommand::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
  return items;
}

QString menuBarSymbol(bool muted, bool needsAttention) {
  // Being muted outranks needing attention.
  if (muted) return QStringLiteral("speaker.slash");
  if (needsAttention) return QStringLiteral("exclamationmark.bubble.fill");
  return QStringLiteral("waveform");
}

AppMenu::AppMenu(AppModel& model) : QAbstractListModel(&model), model_(model) {
  connect(&model_, &AppModel::accountChanged, this, &AppMenu::refresh);
  connect(&model_, &AppModel::mutedChanged, this, &AppMenu::refresh);
  connect(&model_.preferences(), &Preferences::notchEnabledChanged, this, &AppMenu::refresh);
  connect(&model_, &AppModel::mutedChanged, this, &AppMenu::refreshSymbol);
  connect(&model_, &AppModel::sessionsChanged, this, &AppMenu::refreshSymbol);
  refresh();
  refreshSymbol();
}

int AppMenu::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant AppMenu::data(const QModelIndex& index, int role) const {
  // An invalid index, or one with a parent, gives an empty variant.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const MenuItem& item = items_[index.row()];
  switch (role) {
    case KindRole:
      switch (item.kind) {
        case MenuItem::Kind::Button: return QStringLiteral("button");
        case MenuItem::Kind::Text: return QStringLiteral("text");
        case MenuItem::Kind::Toggle: return QStringLiteral("toggle");
        case MenuItem::Kind::Separator: return QStringLiteral("separator");
      }
      // This is reached only for a kind value outside the four listed.
      return {};
    case Qt::DisplayRole:
    case TextRole: return item.text;
    // A row without a shortcut gives an empty string.
    case ShortcutRole: return item.shortcut.toString(QKeySequence::NativeText);
    case CheckedRole: return item.checked;
    case EnabledRole: return item.enabled();
  }
  return {};
}

QHash<int, QByteArray> AppMenu::roleNames() const {
  return {{KindRole, "kind"},
          {TextRole, "text"},
          {ShortcutRole, "shortcut"},
          {CheckedRole, "checked"},
          {EnabledRole, "enabled"}};
}

void AppMenu::setInWindow(bool inWindow) {
  if (inWindow_ == inWindow) return;
  inWindow_ = inWindow;
  emit inWindowChanged();
}

void AppMenu::trigger(int row) {
  // A row out of range is ignored, as is a disabled row or one without a command.
  if (row < 0 || row >= items_.size()) return;
  const MenuItem& item = items_[row];
  if (!item.enabled() || item.command == MenuCommand::None) return;
  // Later: what it does may rebuild the rows, and the view that chose one
  // finishes with it (closes its menu) first.
  const bool checked = item.kind == MenuItem::Kind::Toggle && !item.checked;
  // The command is captured by value, not through the item reference, because refresh may replace
  // items_ before the queued call runs.
  QMetaObject::invokeMethod(
      this, [this, command = item.command, checked] { emit triggered(command, checked); }, Qt::QueuedConnection);
}

void AppMenu::refresh() {
  QList<MenuItem> items = menuItems(
      {model_.account(), model_.muted(), model_.preferences().notchEnabled(), QCoreApplication::applicationVersion()});
  // Equal rows skip the model reset, so an open menu's view is not rebuilt for nothing.
  if (items == items_) return;
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

void AppMenu::refreshSymbol() {
  // Any session needing attention shows the attention symbol unless muted.
  const QString symbol = menuBarSymbol(model_.muted(), model_.attentionCount() > 0);
  if (symbol == symbol_) return;
  symbol_ = symbol;
  emit symbolChanged();
}

}  // namespace vesh::app
