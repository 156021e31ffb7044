/*
 * Reads the saved shell actions from the settings once, in the ActionStore constructor. The whole
 * stored JSON value is validated before any action is kept. uuidFromText admits only the dashed
 * 36-character id form before QUuid parses it. savedActionsFromJson rejects the entire list at the
 * first bad element. actionValues wraps each kept action as a QVariant for QML.
 */
#include "app/model/action_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace vesh::app {
namespace {

// QUuid also takes braces and other lengths; the settings hold exactly
// xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx (either case).
std::optional<QUuid> uuidFromText(const QString& text) {
  if (text.size() != 36) return std::nullopt;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // The dashes must sit in the 8-4-4-4-12 grouping, and every other character must be a hex
    // digit.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (dash ? c != u'-' : !hex) return std::nullopt;
  }
  return QUuid::fromString(text);
}

}  // namespace

std::optional<QList<SavedAction>> savedActionsFromJson(const QJsonValue& json) {
  // A value that is not an array gives none. An empty array gives an empty list, which counts as
  // valid.
  if (!json.isArray()) return std::nullopt;
  QList<SavedAction> actions;
  for (const QJsonValue& element : json.toArray()) {
    if (!element.isObject()) return std::nullopt;
    const QJsonObject item = element.toObject();
    const QJsonValue id = item.value(QLatin1String("id"));
    const QJsonValue name = item.value(QLatin1String("name"));
    const QJsonValue command = item.value(QLatin1String("command"));
    const QJsonValue directory = item.value(QLatin1String("directory"));
    // A missing key reads as undefined, not a string, so it rejects the list like a wrong type
    // does.
    if (!id.isString() || !name.isString() || !command.isString() || !directory.isString()) return std::nullopt;
    const auto uuid = uuidFromText(id.toString());
    if (!uuid) return std::nullopt;
    actions.append({*uuid, name.toString(), command.toString(), directory.toString()});
  }
  return actions;
}

ActionStore::ActionStore(Preferences& preferences, QObject* parent) : QObject(parent), preferences_(preferences) {
  // When nothing is stored, the list stays empty without a report. A stored value that fails to
  // parse also leaves it empty, and the key is reported as unusable with the expected shape.
  if (const auto stored = preferences_.load(QStringLiteral("actions"))) {
    const auto actions = savedActionsFromJson(*stored);
    actions_ = actions.value_or(QList<SavedAction>{});
    if (!actions)
      preferences_.unusable(QStringLiteral("actions"),
                            QStringLiteral("is not a list of actions, each with an id, a name, a command and a folder"));
  }
}

QVariantList ActionStore::actionValues() const {
  QVariantList list;
  list.reserve(actions_.size());
  for (const auto& action : actions_) list.append(QVariant::fromValue(action));
  return list;
}

}  // namespace vesh::app
