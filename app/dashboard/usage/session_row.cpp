/*
 * Derives a table row's status from its live session and serves the row menu's folder, clipboard
 * and time helpers.
 */
#include "app/dashboard/usage/session_row.h"

#include "app/kit/icu_dates.h"
#include "app/platform/desktop.h"
#include "app/platform/log.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace vesh::dashboard {

RowStatus rowStatus(const std::optional<app::Session>& live) {
  RowStatus r;
  if (!live) return r;
  const bool needsYou = live->status == app::SessionStatus::NeedsYou;
  r.redSpend = needsYou;
  // Waiting only while the session needs the user with nothing pending; a pending permission shows
  // the NeedsYou pill instead, still with red spend.
  r.waiting = needsYou && !live->pending;
  if (!r.waiting) r.pill = live->status;
  return r;
}

QString shortId(const QString& id) { return id.left(6); }

bool openFolder(const QString& path) {
  // The transcript names the folder; open only a folder that is there.
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  // A relative path, or one that is not an existing folder, is refused before anything opens.
  if (!info.isAbsolute() || !info.isDir()) return false;
  if (!platform::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))) {
    qCWarning(lcEngine) << "could not open the folder" << path;
    return false;
  }
  return true;
}

void copySessionId(const QString& id) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  auto* data = new QMimeData;
  data->setText(id);
  // The clipboard takes ownership of the new QMimeData.
  clipboard->setMimeData(data);
}

QString timeOfDay(qint64 ms, const QString& locale) { return kit::formatInstant(ms, "jm", locale); }

}  // namespace vesh::dashboard
