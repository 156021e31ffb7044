#include "app/updates/addresses.h"

#include "app/platform/desktop.h"

namespace vesh::updates {
namespace {

std::optional<QUrl> webAddress(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!platform::isSafeWebUrl(url)) return std::nullopt;
  return url;
}

}  // namespace

std::optional<QUrl> latestReleaseAddress(const QString& apiBaseURL) {
  auto url = webAddress(apiBaseURL + QStringLiteral("/releases/latest"));
  // Credentials in the address would be sent; the check carries none.
  if (!url || !url->userInfo().isEmpty()) return std::nullopt;
  return url;
}

std::optional<QUrl> downloadAddress(const QString& url) { return webAddress(url); }

}  // namespace vesh::updates
