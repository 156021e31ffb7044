// Banners through org.freedesktop.Notifications on the session bus. A banner
// posted again under the same identifier replaces the earlier one while it is
// still shown; once the server closes it, the identifier is forgotten. Without
// a notification server banners are skipped.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace vesh::platform {

class Notifications : public QObject {
  Q_OBJECT
 public:
  explicit Notifications(QObject* parent = nullptr);

  // title and body are plain text. Only the body is markup, and only on a
  // server that says so ("body-markup"): there it is escaped, elsewhere it
  // goes as it is, since entities would show through. The title is never
  // markup, so escaping it would show entities on every server.
  void post(const QString& identifier, const QString& title, const QString& body);

  // How many banners are known to be shown (for tests).
  qsizetype shown() const { return ids_.size(); }

 signals:
  // The user clicked the banner posted under this identifier (its default
  // action, the only one a banner carries).
  void activated(const QString& identifier);

 private slots:
  void onActionInvoked(uint id, const QString& action);
  void onClosed(uint id, uint reason);

 private:
  void send(const QString& identifier, const QString& title, const QString& body);

  void remember(const QString& identifier, uint id);

  // Only banners still shown: every request and finished session posts under
  // an identifier of its own, so closed ones must not pile up.
  QHash<QString, uint> ids_;  // identifier -> the server's replaces_id
  QHash<uint, QString> identifiers_;  // the reverse
  // A banner waits while an earlier one of its identifier is on its way, so
  // the second gets the first's id to replace.
  QSet<QString> sending_;
  QHash<QString, std::pair<QString, QString>> waiting_;
  // Banners posted before the server told whether its body is markup, in order.
  struct Banner {
    QString identifier, title, body;
  };
  QList<Banner> early_;
  bool capabilitiesKnown_ = false;
  bool bodyMarkup_ = true;  // until the server says otherwise, escape
  bool noServerLogged_ = false;
};

}  // namespace vesh::platform
