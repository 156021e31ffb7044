// Which addresses the update check may ask and open. Only https, or plain
// http to this machine, with no user name or password, whatever the service
// or the settings say.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vesh::updates {

// The base URL followed directly by "/releases/latest", when it names a web
// server that way.
std::optional<QUrl> latestReleaseAddress(const QString& apiBaseURL);

// A release's download address, when "Download update" may open it.
std::optional<QUrl> downloadAddress(const QString& url);

// Why "Download update" does not open the address, in words for the update
// window; empty when it may open it.
QString downloadRefusal(const QString& url);

}  // namespace vesh::updates
