// Opening URLs and folders in the user's programs, from argument lists.
#pragma once

#include <QUrl>

#include <chrono>
#include <functional>

class QObject;

namespace vesh::platform {

// Opens the URL with the desktop's handler (xdg-open). Returns false when it
// could not be started.
bool openUrl(const QUrl& url);

// xdg-open returns once a browser has the page, seconds later when it starts
// one, or not until that browser ends (without a desktop environment): one
// still running after this long counts as opened.
inline constexpr std::chrono::milliseconds kOpenCeiling{30'000};

// Opens the URL with xdg-open, watched: `done` hears once, on the caller's
// thread and never before this returns, whether it opened. False when
// xdg-open could not be started or ended in failure (3: no browser found);
// true when it ended well or still runs after `ceiling`. Never waits; a
// `context` destroyed first hears nothing, and xdg-open runs on either way.
void openUrl(const QUrl& url, QObject* context, std::function<void(bool opened)> done,
             std::chrono::milliseconds ceiling = kOpenCeiling);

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
