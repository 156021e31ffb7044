/*
 * Rules for the account chip: initials, the shown name, the sign-in error and address shown only
 * while no account is present, a status color per account state, and a check on avatar URLs.
 * UserChipRules exposes each rule to QML by converting its QVariant with accountOf and calling the
 * matching free function.
 */
#include "app/dashboard/user_chip.h"

#include "app/dashboard/page_header.h"

#include <QHostAddress>
#include <QTextBoundaryFinder>

namespace vesh::dashboard {
namespace {

QString firstGrapheme(const QString& word) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
  const qsizetype end = finder.toNextBoundary();
  // Taking the first grapheme keeps a base letter together with its combining marks. If no
  // boundary is found, the whole word is used.
  return word.left(end > 0 ? end : word.size());
}

}  // namespace

QString chipInitials(const std::optional<app::Account>& account) {
  // Only a missing account gives "?"; an account whose name and email are both empty gives no
  // initials.
  if (!account) return QStringLiteral("?");
  const QString source = account->name.isEmpty() ? account->email : account->name;
  QString initials;
  const QStringList words = source.split(u' ', Qt::SkipEmptyParts);
  // The name is used, or the email when the name is empty; up to two space-separated words give
  // one initial each, so "first last" gives "FL" and an email without spaces gives one.
  for (qsizetype i = 0; i < words.size() && i < 2; ++i) initials += firstGrapheme(words[i]).toUpper();
  return initials;
}

QString chipName(const std::optional<app::Account>& account, bool hasSession) {
  if (account) return account->name.isEmpty() ? account->email : account->name;
  return hasSession ? QStringLiteral("Signed in") : QStringLiteral("Not signed in");
}

QString chipSignInError(const std::optional<app::Account>& account, const QString& signInError) {
  // Any present account hides the error, so a stale message is not shown after signing in.
  return account ? QString() : signInError;
}

QString chipSignInAddress(const std::optional<app::Account>& account, const QString& signInAddress) {
  return account ? QString() : signInAddress;
}

QString chipStatusColor(app::AccountState::Kind state) {
  using Kind = app::AccountState::Kind;
  switch (state) {
    case Kind::Active: return QStringLiteral("green");
    case Kind::Offline: return QStringLiteral("red");
    case Kind::CreditsExhausted:
    case Kind::NoSubscription: return QStringLiteral("amber");
    case Kind::SignedOut: break;
  }
  // SignedOut, and any value outside the listed cases, fall through to faint.
  return QStringLiteral("faint");
}

bool avatarAllowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

QString UserChipRules::initials(const QVariant& account) const { return chipInitials(accountOf(account)); }
QString UserChipRules::name(const QVariant& account, bool hasSession) const {
  return chipName(accountOf(account), hasSession);
}
QString UserChipRules::signInError(const QVariant& account, const QString& error) const {
  return chipSignInError(accountOf(account), error);
}
QString UserChipRules::signInAddress(const QVariant& account, const QString& address) const {
  return chipSignInAddress(accountOf(account), address);
}
QString UserChipRules::statusColor(const app::AccountState& state) const { return chipStatusColor(state.kind); }

}  // namespace vesh::dashboard
