// The user chip's texts and colours, from the account as the model holds it.
#pragma once

#include "app/model/records.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::dashboard {

// The first grapheme of each of the first two space-separated words of the
// name (else the e-mail), upper-cased; "?" without an account.
QString chipInitials(const std::optional<app::Account>& account);
// The name, else the e-mail; without an account "Signed in" or "Not signed in".
QString chipName(const std::optional<app::Account>& account, bool hasSession);
// Why the last sign-in could not start or failed, said under the chip, whose
// menu signs in, while no account is signed in; empty otherwise.
QString chipSignInError(const std::optional<app::Account>& account, const QString& signInError);
// The sign-in page no browser opened, offered to copy beside that reason.
QString chipSignInAddress(const std::optional<app::Account>& account, const QString& signInAddress);
// "green", "red", "amber" or "faint": the palette member of the status dot.
QString chipStatusColor(app::AccountState::Kind state);
// Pictures come only over https, or http from this machine.
bool avatarAllowed(const QUrl& url);

class UserChipRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // account: App.account (null: none).
  Q_INVOKABLE QString initials(const QVariant& account) const;
  Q_INVOKABLE QString name(const QVariant& account, bool hasSession) const;
  Q_INVOKABLE QString signInError(const QVariant& account, const QString& error) const;
  Q_INVOKABLE QString signInAddress(const QVariant& account, const QString& address) const;
  Q_INVOKABLE QString statusColor(const vesh::app::AccountState& state) const;
  // The address to load, or an empty one.
  Q_INVOKABLE QUrl avatar(const QUrl& url) const { return avatarAllowed(url) ? url : QUrl(); }
};

}  // namespace vesh::dashboard
