// Banners through org.freedesktop.Notifications on the session bus. A banner
// posted again under the same identifier replaces the earlier one. Without a
// notification server banners are skipped.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace vesh::platform {

class Notifications : public QObject {
  Q_OBJECT
 public:
  explicit Notifications(QObject* parent = nullptr);

  // title and body are plain text; the body is escaped for servers that read markup.
  void post(const QString& identifier, const QString& title, const QString& body);

 signals:
  // The user clicked the banner posted under this identifier (its default
  // action, the only one a banner carries).
  void activated(const QString& identifier);

 private slots:
  void onActionInvoked(uint id, const QString& action);

 private:
  void send(const QString& identifier, const QString& title, const QString& body);

  QHash<QString, uint> ids_;  // identifier -> the server's replaces_id
  // A banner waits while an earlier one of its identifier is on its way, so
  // the second gets the first's id to replace.
  QSet<QString> sending_;
  QHash<QString, std::pair<QString, QString>> waiting_;
  bool noServerLogged_ = false;
};

}  // namespace vesh::platform
