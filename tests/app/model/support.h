// Shared by the model's tests: the stand-in service of desktop.sh, the
// recording notification server, the sample clip and the engine's log lines.
#pragma once

#include "app/model/preferences.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QStringList>
#include <QTest>
#include <QMutex>

namespace support {

inline QString env(const char* name) { return qEnvironmentVariable(name); }
inline QString standinUrl() { return env("VESH_TEST_STANDIN_URL"); }

// The application's settings file, pointed at the stand-in (service and
// authentication both).
inline void pointSettingsAtStandin() {
  QSettings settings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat);
  settings.setValue("apiBaseURL", standinUrl());
  settings.setValue("supabaseURL", standinUrl());
  settings.setValue("supabaseKey", env("VESH_TEST_STANDIN_KEY"));
}

struct Response {
  int status = 0;
  QByteArray body;
  QByteArray location;
};

// One request to the stand-in, waited for; redirects are not followed.
inline Response request(const QByteArray& verb, const QString& url, const QByteArray& json = {}) {
  static QNetworkAccessManager network;
  QNetworkRequest req{QUrl(url)};
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!json.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = network.sendCustomRequest(req, verb, json);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  Response r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
             reply->rawHeader("Location")};
  reply->deleteLater();
  return r;
}

// A session the stand-in accepts, as the engine's session JSON.
inline QString standinSession(qint64 expiresAt) {
  const Response r = request("POST", standinUrl() + "/_standin/session",
                             QJsonDocument(QJsonObject{{"expires_at", expiresAt}}).toJson(QJsonDocument::Compact));
  const QJsonObject o = QJsonDocument::fromJson(r.body).object();
  return QStringLiteral(R"({"access_token":"%1","refresh_token":"%2","expires_at":%3})")
      .arg(o["access_token"].toString(), o["refresh_token"].toString())
      .arg(o["expires_at"].toInteger());
}

// Every request the stand-in has answered whose path is `path`.
inline QJsonArray standinRequests(const QString& path) {
  QJsonArray matching;
  for (const QJsonValue& entry : QJsonDocument::fromJson(request("GET", standinUrl() + "/_standin/log").body).array())
    if (entry["path"].toString() == path) matching.append(entry);
  return matching;
}

// The banners the recording notification server has received so far.
inline QList<QJsonObject> banners() {
  QList<QJsonObject> list;
  QFile file(env("VESH_TEST_NOTIFY_LOG"));
  if (!file.open(QIODevice::ReadOnly)) return list;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) list.append(QJsonDocument::fromJson(line).object());
  return list;
}

// The URLs handed to xdg-open so far.
inline QStringList opened() {
  QFile file(env("VESH_TEST_OPEN_LOG"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

inline QByteArray sampleClip() {
  QFile file(QStringLiteral(VESH_SOURCE_DIR "/tools/standin/speech.mp3"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("no sample clip");
  return file.readAll();
}

// Lines logged through the "engine" category, while an instance lives.
class EngineLog {
 public:
  EngineLog() {
    instance() = this;
    previous_ = qInstallMessageHandler(&EngineLog::handler);
  }
  ~EngineLog() {
    qInstallMessageHandler(previous_);
    instance() = nullptr;
  }
  QStringList lines() const {
    QMutexLocker lock(&mutex_);
    return lines_;
  }
  bool contains(const QString& text) const {
    for (const auto& line : lines())
      if (line.contains(text)) return true;
    return false;
  }

 private:
  static EngineLog*& instance() {
    static EngineLog* log = nullptr;
    return log;
  }
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    EngineLog* log = instance();
    if (log && context.category && QByteArray(context.category) == "engine") {
      QMutexLocker lock(&log->mutex_);
      log->lines_.append(message);
    }
    if (log && log->previous_) log->previous_(type, context, message);
  }

  mutable QMutex mutex_;
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace support
