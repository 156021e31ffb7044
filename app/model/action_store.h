// The shell actions a user keeps in the settings ("actions"), read once at
// creation. The application never writes them.
#pragma once

#include "app/model/preferences.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <optional>

namespace vesh::app {

struct SavedAction {
  Q_GADGET
  Q_PROPERTY(QString id READ idText)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString command MEMBER command)
  Q_PROPERTY(QString directory MEMBER directory)
 public:
  QUuid id;
  QString name;
  QString command;
  QString directory;
  QString idText() const { return id.toString(QUuid::WithoutBraces); }
  bool operator==(const SavedAction&) const = default;
};

inline size_t qHash(const SavedAction& action, size_t seed = 0) {
  return qHashMulti(seed, action.id, action.name, action.command, action.directory);
}

// A JSON array of {"id", "name", "command", "directory"} objects, each key
// present with a text value, the id a UUID in its 36-character form. Anything
// else gives none: one bad element spoils the whole list.
std::optional<QList<SavedAction>> savedActionsFromJson(const QJsonValue& json);

class ActionStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList actions READ actionValues NOTIFY actionsChanged)

 public:
  explicit ActionStore(Preferences& preferences, QObject* parent = nullptr);

  const QList<SavedAction>& actions() const { return actions_; }
  Preferences& preferences() const { return preferences_; }

 signals:
  void actionsChanged();

 private:
  QVariantList actionValues() const;

  Preferences& preferences_;
  QList<SavedAction> actions_;
};

}  // namespace vesh::app

Q_DECLARE_METATYPE(vesh::app::SavedAction)
