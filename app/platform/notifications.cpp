/*
 * Shows desktop banners through the freedesktop Notifications service over D-Bus, keyed by the
 * caller's identifier. Banners posted before the server's capabilities are known wait in early_.
 * While a Notify for an identifier is in flight, only the newest later banner for it is kept in
 * waiting_; it is sent when the reply comes, so it carries the id to replace. ids_ and
 * identifiers_ map identifiers and server ids both ways. Replies and closing signals keep them
 * current, so a click emits activated with the identifier.
 */
#include "app/platform/notifications.h"

#include "app/config.h"
#include "app/platform/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

namespace vesh::platform {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// The one action: a click on the banner itself. Servers draw no button for it.
const QString kClick = QStringLiteral("default");

// For a server that reads the body as markup.
QString escapeBody(const QString& text) {
  // Only &, < and > are replaced; for example "a<b & c" becomes "a&lt;b &amp; c".
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&': out += u"&amp;"; break;
      case '<': out += u"&lt;"; break;
      case '>': out += u"&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

Notifications::Notifications(QObject* parent) : QObject(parent) {
  QDBusConnection::sessionBus().connect(kService, kPath, kInterface, "ActionInvoked", this,
                                        SLOT(onActionInvoked(uint, QString)));
  QDBusConnection::sessionBus().connect(kService, kPath, kInterface, "NotificationClosed", this,
                                        SLOT(onClosed(uint, uint)));
  const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<QStringList> reply = *w;
    // No answer: no server either, or one too odd to trust with raw text.
    if (!reply.isError()) bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
    capabilitiesKnown_ = true;
    // Early banners go through post() again now that capabilitiesKnown_ is set, so two banners for
    // one identifier still queue behind each other.
    for (const Banner& b : std::exchange(early_, {})) post(b.identifier, b.title, b.body);
  });
}

void Notifications::post(const QString& identifier, const QString& title, const QString& body) {
  if (!capabilitiesKnown_) {
    early_.append({identifier, title, body});
    return;
  }
  if (sending_.contains(identifier)) {
    // insert replaces an earlier waiting banner of the identifier, so only the latest title and
    // body are sent next.
    waiting_.insert(identifier, {title, body});
    return;
  }
  send(identifier, title, body);
}

void Notifications::send(const QString& identifier, const QString& title, const QString& body) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  QVariantMap hints{{"desktop-entry", QString::fromLatin1(vesh::config::kAppId)}};
  // The arguments follow the Notify signature: the app name, the id to replace (0 for a new
  // banner), no icon, the summary, the body, action key and label pairs, the hints, and an expiry
  // of -1 for the server's default.
  call << QString::fromLatin1(vesh::config::kAppName) << ids_.value(identifier, 0u) << QString() << title
       << (bodyMarkup_ ? escapeBody(body) : body) << QStringList{kClick, QStringLiteral("Show Vesh Agent")} << hints << -1;
  sending_.insert(identifier);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) {
      if (!noServerLogged_) {
        qCInfo(lcEngine) << "no notification server; banners are skipped:" << reply.error().message();
        noServerLogged_ = true;
      }
    } else {
      remember(identifier, reply.value());
    }
    // Cleared before the waiting banner is sent, which send() marks as in flight again, now with
    // the id just remembered.
    sending_.remove(identifier);
    if (auto next = waiting_.find(identifier); next != waiting_.end()) {
      const auto [title, body] = *next;
      waiting_.erase(next);
      send(identifier, title, body);
    }
  });
}

void Notifications::remember(const QString& identifier, uint id) {
  // A server may answer a replacement with a new id; the old one is gone.
  if (const auto old = ids_.constFind(identifier); old != ids_.cend() && old.value() != id) identifiers_.remove(old.value());
  // An id handed out again belongs to this banner only.
  if (const auto other = identifiers_.constFind(id); other != identifiers_.cend() && other.value() != identifier)
    ids_.remove(other.value());
  // Both maps are updated together, so each id maps to one identifier and back.
  ids_.insert(identifier, id);
  identifiers_.insert(id, identifier);
}

void Notifications::onActionInvoked(uint id, const QString& action) {
  if (action != kClick) return;
  if (const auto it = identifiers_.constFind(id); it != identifiers_.cend()) emit activated(it.value());
}

void Notifications::onClosed(uint id, uint /*reason*/) {
  // Expired, dismissed or closed: a later banner of its identifier is a new one.
  if (const auto it = identifiers_.constFind(id); it != identifiers_.cend()) {
    ids_.remove(it.value());
    identifiers_.erase(it);
  }
}

}  // namespace vesh::platform
