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

// Makes the program the handler of veshagent: URLs: a .desktop file in
// $XDG_DATA_HOME/applications, set as the default only when no handler is set.
// Where an installed entry of the same name starts a copy of the program, that
// one handles them: no file is written over it, and one this program wrote
// before is removed. A file of that name it did not write is left alone.
// The desktop's tools (xdg-mime, update-desktop-database) run in the
// background, and only when the file changed.
void registerUrlScheme(const QString& program);

}  // namespace vesh::platform
