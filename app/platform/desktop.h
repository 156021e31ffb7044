// Opening URLs and folders in the user's programs, from argument lists.
#pragma once

#include <QUrl>

namespace vesh::platform {

// Opens the URL with the desktop's handler (xdg-open). Returns false when it
// could not be started.
bool openUrl(const QUrl& url);

// True for https, and for http to a loopback host: the only outside URLs the
// application opens.
bool isSafeWebUrl(const QUrl& url);

}  // namespace vesh::platform
