// The road of a spoken update, whole: a listening model with a session in the
// keyring whose access token has expired, the real hook program sending two
// stop events to the model's socket, the stand-in rendering both lines, the
// real audio player playing them one after the other, and the refreshed
// session kept in the keyring.
#include "app/model/app_model.h"
#include "app/platform/keychain.h"
#include "core/hooks/bus.h"
#include "support.h"
#include "tests/app/process_end.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vesh::app;

namespace {

QString storedSession() {
  vesh::platform::Keychain keychain(QStringLiteral("vesh-agent"));
  return keychain.loadSession().value_or(QString());
}

QString accessToken(const QString& sessionJson) {
  return QJsonDocument::fromJson(sessionJson.toUtf8()).object()["access_token"].toString();
}

class RoadTest : public QObject {
  Q_OBJECT

  QTemporaryDir project_;

  void stopHook(const QString& session, const QString& message) {
    QProcess hook;
    hook.start(QStringLiteral(VESH_BIN_DIR "/veshagent-hook"), {QStringLiteral("claude-code")});
    QVERIFY(hook.waitForStarted());
    const QJsonObject payload{{"hook_event_name", "Stop"},
                              {"session_id", session},
                              {"cwd", project_.path()},
                              {"last_assistant_message", message}};
    hook.write(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    hook.closeWriteChannel();
    QVERIFY(processEnded(hook, 60'000));
    QCOMPARE(hook.exitStatus(), QProcess::NormalExit);
    QCOMPARE(hook.exitCode(), 0);
    QCOMPARE(hook.readAllStandardOutput(), QByteArray());
  }

 private slots:
  void twoStopsAreSpokenInTurn() {
    support::pointSettingsAtStandin();
    const QString expired = support::standinSession(QDateTime::currentSecsSinceEpoch() - 100);
    {
      vesh::platform::Keychain keychain(QStringLiteral("vesh-agent"));
      keychain.saveSession(expired);
      keychain.waitForIdle();
    }
    QCOMPARE(storedSession(), expired);

    support::EngineLog log;
    Preferences preferences;
    // As the application starts: the session is read while the views would be
    // built, and the engine listens only once it is in.
    AppModel model(preferences, true, AppModel::StartEnd::Deferred);
    const QString socket = QString::fromStdString(vesh::bus::default_socket_path().native());
    QVERIFY(!model.hasSession());
    QVERIFY(!QFileInfo::exists(socket));
    model.finishStarting();
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));
    QVERIFY(model.usesKeychain());
    QVERIFY(model.hasSession());
    QVERIFY(log.contains(QStringLiteral("listening on ") + socket));

    // What plays, each time it changes: the second line may only come after
    // the first has ended.
    QStringList playing;
    connect(&model, &AppModel::playingUpdateIdChanged, this,
            [&] { playing << model.property("playingUpdateId").toString(); });

    stopHook(QStringLiteral("road-1"), QStringLiteral("All tests pass."));
    stopHook(QStringLiteral("road-2"), QStringLiteral("The build is green."));

    QTRY_COMPARE_WITH_TIMEOUT(model.history().size(), 2, 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(!model.playingUpdateId(), 60'000);
    const QString first = QString::number(model.history()[1].id);
    const QString second = QString::number(model.history()[0].id);
    QCOMPARE(playing, (QStringList{first, QString(), second, QString()}));
    QCOMPARE(support::standinRequests("/v1/speak").size(), 2);
    for (const auto& update : model.history()) {
      QVERIFY(update.sessionKey.startsWith(QStringLiteral("claude-code:road-")));
      QVERIFY(!update.audio.isEmpty());
    }
    QCOMPARE(model.lastSpoken(), model.history()[0].text);
    QCOMPARE(model.sessions().size(), 2);

    // The expired session was refreshed on the way, and the keyring follows.
    QVERIFY(!support::standinRequests("/auth/v1/token").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(accessToken(storedSession()) != accessToken(expired), 60'000);
    const QJsonObject kept = QJsonDocument::fromJson(storedSession().toUtf8()).object();
    QVERIFY(kept["expires_at"].toInteger() > QDateTime::currentSecsSinceEpoch());
    for (const QString& line : log.lines()) {
      QVERIFY2(!line.contains(accessToken(expired)), qPrintable(line));
      QVERIFY2(!line.contains(kept["access_token"].toString()), qPrintable(line));
    }
  }
};

}  // namespace

QTEST_GUILESS_MAIN(RoadTest)
#include "road_test.moc"
