/*
 * Turns an app::Account into the settings account pane's texts: its state, its rows of title,
 * value and tag, the plan button and the address to copy. The plain functions do the work, and
 * AccountTexts unwraps QML's QVariant, treating a null or unconvertible value as no account.
 * Subscription dates are date-time strings with seconds and a Z or ±hh:mm offset, shown as local
 * days, so a date that fails to parse drops its row.
 */
#include "app/dashboard/settings/account_texts.h"

#include "app/kit/format.h"
#include "app/kit/icu_dates.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace vesh::dashboard {

std::optional<QDateTime> parseInternetDate(const QString& text) {
  static const QRegularExpression internet(QStringLiteral(
      "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"));
  const auto m = internet.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
  // The fraction is padded and cut to three digits: ".5" gives 500 ms, ".123456" gives 123, and no
  // fraction gives 0.
  const int milliseconds = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  const QTime time(hour, minute, second, milliseconds);
  // The pattern checks only digit counts, so impossible values such as month 13 or hour 25 are
  // rejected here.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  int offset = 0;
  // Group 8 is the "Z". Without it the numeric offset applies: "+05:30" gives 19800 seconds and
  // "-05:30" gives -19800.
  if (m.captured(8).isEmpty()) {
    const int hours = m.captured(10).toInt(), minutes = m.captured(11).toInt();
    if (hours > 23 || minutes > 59) return std::nullopt;
    offset = (hours * 60 + minutes) * 60 * (m.captured(9) == u"-" ? -1 : 1);
  }
  return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

std::optional<QString> accountDate(const QString& text, const QLocale& locale) {
  const auto when = parseInternetDate(text);
  if (!when) return std::nullopt;
  // Shown as the calendar day where the viewer is, in the locale's "yMMMd" pattern; a string that
  // does not parse gives no date.
  return kit::formatDay(when->toLocalTime().date(), "yMMMd", locale.name());
}

QString titleCase(const QString& text) {
  QString out = text;
  // Underscores become spaces, and each word gets an upper-case first letter with the rest
  // lower-case: "past_due" gives "Past Due".
  out.replace(QLatin1Char('_'), QLatin1Char(' '));
  bool wordStart = true;
  for (QChar& c : out) {
    if (c.isSpace()) {
      wordStart = true;
      continue;
    }
    c = wordStart ? c.toUpper() : c.toLower();
    wordStart = false;
  }
  return out;
}

AccountPaneState accountPaneState(bool hasAccount, bool hasSession) {
  // An account wins over a session; a session alone is SessionWithoutAccount, and neither is
  // SignedOut.
  if (hasAccount) return AccountPaneState::Account;
  return hasSession ? AccountPaneState::SessionWithoutAccount : AccountPaneState::SignedOut;
}

QString paneCopyAddress(AccountPaneState state, const QString& signInAddress, const QString& planAddress) {
  switch (state) {
    case AccountPaneState::Account: return planAddress;
    case AccountPaneState::SignedOut: return signInAddress;
    // A session without an account has no address to copy.
    case AccountPaneState::SessionWithoutAccount: return QString();
  }
  return QString();
}

QList<AccountRow> accountRows(const app::Account& account, const QLocale& locale) {
  // Email is always the first row.
  QList<AccountRow> rows{{QStringLiteral("Email"), account.email, {}, false}};
  const auto& sub = account.subscription;
  if (!sub) {
    rows.append({QStringLiteral("Plan"), QStringLiteral("No plan yet"), {}, false});
    return rows;
  }
  // An inactive plan shows its title-cased status as the tag, and only an active plan marks the
  // tag good; for an inactive plan the rows stop here.
  rows.append({QStringLiteral("Plan"), QStringLiteral("Vesh Agent ") + sub->planName,
               sub->active ? QStringLiteral("Active") : titleCase(sub->status), sub->active});
  if (!sub->active) return rows;
  rows.append({QStringLiteral("Voice credits"),
               kit::format::number(sub->creditsRemaining) + QStringLiteral(" of ") +
                   kit::format::number(sub->creditsTotal) + QStringLiteral(" left"),
               {}, false});
  if (const auto refill = accountDate(sub->periodEnd, locale))
    rows.append({QStringLiteral("Credits refill"), *refill, {}, false});
  // A renewal date that parses gives "Ends" when the plan cancels at period end, else "Renews";
  // with no such date, only the lifetime plan gets a "Never" row.
  if (const auto renews = accountDate(sub->renewsAt, locale))
    rows.append({sub->cancelAtPeriodEnd ? QStringLiteral("Ends") : QStringLiteral("Renews"), *renews, {}, false});
  else if (sub->planId == u"lifetime")
    rows.append({QStringLiteral("Renews"), QStringLiteral("Never · lifetime"), {}, false});
  return rows;
}

QString planButtonText(const app::Account& account) {
  return account.subscription && account.subscription->active ? QStringLiteral("Manage plan")
                                                              : QStringLiteral("Subscribe");
}

namespace {

// A null variant counts as no account even when its type converts.
bool hasAccount(const QVariant& account) { return account.canConvert<app::Account>() && !account.isNull(); }

}  // namespace

QString AccountTexts::state(const QVariant& account, bool hasSession) const {
  switch (accountPaneState(hasAccount(account), hasSession)) {
    case AccountPaneState::Account: return QStringLiteral("account");
    case AccountPaneState::SessionWithoutAccount: return QStringLiteral("session");
    case AccountPaneState::SignedOut: return QStringLiteral("signedOut");
  }
  return QStringLiteral("signedOut");
}

QVariantList AccountTexts::rows(const QVariant& account) const {
  QVariantList list;
  if (account.isNull() || !account.canConvert<app::Account>()) return list;
  for (const auto& row : accountRows(account.value<app::Account>()))
    list.append(QVariantMap{{QStringLiteral("title"), row.title},
                            {QStringLiteral("value"), row.value},
                            {QStringLiteral("tag"), row.tag},
                            {QStringLiteral("tagGood"), row.tagGood}});
  return list;
}

QString AccountTexts::planButton(const QVariant& account) const {
  if (account.isNull() || !account.canConvert<app::Account>()) return QStringLiteral("Subscribe");
  return planButtonText(account.value<app::Account>());
}

QString AccountTexts::copyAddress(const QVariant& account, bool hasSession, const QString& signInAddress,
                                  const QString& planAddress) const {
  return paneCopyAddress(accountPaneState(hasAccount(account), hasSession), signInAddress, planAddress);
}

}  // namespace vesh::dashboard
