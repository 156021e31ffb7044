#include "app/updates/addresses.h"

#include "app/platform/desktop.h"

namespace vesh::updates {
namespace {

enum class Verdict { Web, NotWeb, Credentials };

Verdict judge(const QUrl& url) {
  if (!platform::isSafeWebUrl(url)) return Verdict::NotWeb;
  // Credentials in the address would be sent, or shown to whoever the
  // address names; neither the check nor the browser gets any from us.
  if (!url.userInfo().isEmpty()) return Verdict::Credentials;
  return Verdict::Web;
}

std::optional<QUrl> webAddress(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (judge(url) != Verdict::Web) return std::nullopt;
  return url;
}

}  // namespace

std::optional<QUrl> latestReleaseAddress(const QString& apiBaseURL) {
  return webAddress(apiBaseURL + QStringLiteral("/releases/latest"));
}

std::optional<QUrl> downloadAddress(const QString& url) { return webAddress(url); }

QString downloadRefusal(const QString& url) {
  if (url.isEmpty()) return QStringLiteral("This release names no download page.");
  switch (judge(QUrl(url, QUrl::StrictMode))) {
    case Verdict::Web: return {};
    case Verdict::Credentials:
      return QStringLiteral("The download page wasn't opened: its address carries a user name or password.");
    case Verdict::NotWeb: break;
  }
  return QStringLiteral("The download page wasn't opened: only https addresses (or http on this computer) are.");
}

}  // namespace vesh::updates
