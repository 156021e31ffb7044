// What the account pane shows for the model's account: its state, its rows
// and its dates.
#pragma once

#include "app/model/records.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::dashboard {

// An internet date-time (RFC 3339: date, "T", time with optional fraction of
// a second, "Z" or a numeric offset); none for anything else.
std::optional<QDateTime> parseInternetDate(const QString& text);
// The day of a parsed date in the local time zone, in the locale's medium
// style ("Jan 31, 2026"); none when the text does not parse.
std::optional<QString> accountDate(const QString& text, const QLocale& locale = QLocale());
// "past_due" → "Past Due": every word capitalised, the rest lower case.
QString titleCase(const QString& text);

enum class AccountPaneState { Account, SessionWithoutAccount, SignedOut };
AccountPaneState accountPaneState(bool hasAccount, bool hasSession);
// The page no browser opened that the pane offers to copy, beside the button
// that opens it: signed out the sign-in page, with an account the plans
// page; none otherwise.
QString paneCopyAddress(AccountPaneState state, const QString& signInAddress, const QString& planAddress);

struct AccountRow {
  QString title;
  QString value;
  QString tag;       // empty: none
  bool tagGood = false;  // green when true, red otherwise
  bool operator==(const AccountRow&) const = default;
};
QList<AccountRow> accountRows(const app::Account& account, const QLocale& locale = QLocale());
// "Manage plan" for an active subscription, else "Subscribe".
QString planButtonText(const app::Account& account);

class AccountTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // "account", "session" or "signedOut".
  Q_INVOKABLE QString state(const QVariant& account, bool hasSession) const;
  // [{title, value, tag, tagGood}] of an Account value; empty for null.
  Q_INVOKABLE QVariantList rows(const QVariant& account) const;
  Q_INVOKABLE QString planButton(const QVariant& account) const;
  Q_INVOKABLE QString copyAddress(const QVariant& account, bool hasSession, const QString& signInAddress,
                                  const QString& planAddress) const;
};

}  // namespace vesh::dashboard
