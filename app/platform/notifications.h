// Banners through org.freedesktop.Notifications on the session bus. A banner
// posted again under the same identifier replaces the earlier one. Without a
// notification server banners are skipped.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace vesh::platform {

class Notifications : public QObject {
  Q_OBJECT
 public:
  explicit Notifications(QObject* parent = nullptr);

  // title and body are plain text; they are escaped for servers that read markup.
  void post(const QString& identifier, const QString& title, const QString& body);

 signals:
  // The user clicked the banner posted under this identifier.
  void activated(const QString& identifier);

 private:
  QHash<QString, uint> ids_;  // identifier -> the server's replaces_id
};

}  // namespace vesh::platform
