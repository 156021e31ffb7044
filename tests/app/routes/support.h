// What the desktop's recording fakes received: xdg-open's arguments and the
// file manager's calls, as local paths.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>

namespace routes_support {

inline QByteArray readLog(const char* variable) {
  QFile file(qEnvironmentVariable(variable));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void clearLog(const char* variable) {
  QFile file(qEnvironmentVariable(variable));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot clear %s", variable);
}

// xdg-open's one argument per call.
inline QStringList openedLines() {
  return QString::fromUtf8(readLog("VESH_TEST_OPEN_LOG")).split('\n', Qt::SkipEmptyParts);
}

// The URL handed to xdg-open as a local path (empty when it is no file URL).
inline QStringList openedPaths() {
  QStringList paths;
  for (const QString& line : openedLines()) paths.append(QUrl(line, QUrl::StrictMode).toLocalFile());
  return paths;
}

// The file manager's calls: {"method", "uris", "startup_id"}.
inline QList<QJsonObject> reveals() {
  QList<QJsonObject> calls;
  for (const QByteArray& line : readLog("VESH_TEST_REVEAL_LOG").split('\n'))
    if (!line.trimmed().isEmpty()) calls.append(QJsonDocument::fromJson(line).object());
  return calls;
}

}  // namespace routes_support
