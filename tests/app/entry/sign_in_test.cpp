// Sign-in end to end: this process is the first instance, wired as the entry
// wires it; the browser's hand-back is the real xdg-open starting the real
// vesh-agent, which forwards the callback URL here and exits.
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/platform/desktop.h"
#include "app/platform/single_instance.h"
#include "app/shell/shell.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QUrlQuery>

namespace {

QByteArray get(const QUrl& url, QUrl* redirect = nullptr) {
  QNetworkAccessManager network;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  if (redirect) *redirect = reply->header(QNetworkRequest::LocationHeader).toUrl();
  return reply->readAll();
}

QStringList opened() {
  QFile log(qEnvironmentVariable("VESH_TEST_OPEN_LOG"));
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

QByteArray storedSession() {
  QProcess tool;
  tool.start("secret-tool", {"lookup", "server", "vesh-agent", "user", "supabase-session"});
  tool.waitForFinished();
  return tool.readAllStandardOutput();
}

}  // namespace

class SignInTest : public QObject {
  Q_OBJECT
 private slots:
  void signInThroughTheBrowser() {
    const QString standin = qEnvironmentVariable("VESH_TEST_STANDIN_URL");
    {
      QSettings settings(QSettings::IniFormat, QSettings::UserScope, "vesh-agent", "vesh-agent");
      settings.setValue("apiBaseURL", standin);
      settings.setValue("supabaseURL", standin);
      settings.setValue("supabaseKey", qEnvironmentVariable("VESH_TEST_STANDIN_KEY"));
    }
    vesh::platform::SingleInstance instance("vesh-agent");
    QVERIFY(instance.claim({}));
    vesh::app::Preferences preferences;
    vesh::app::AppModel model(preferences, true);
    vesh::shell::Shell shell(model);
    connect(&instance, &vesh::platform::SingleInstance::started, &shell, &vesh::shell::Shell::openArguments);
    shell.start({});
    // The handler is the real program, not this test.
    vesh::platform::registerUrlScheme(QString(VESH_BIN_DIR) + "/vesh-agent");
    QVERIFY(!model.hasSession());

    model.signIn();
    QVERIFY(model.isSigningIn());
    QTRY_COMPARE(opened().size(), 1);
    const QUrl authorize(opened().first());
    QCOMPARE(authorize.toString(QUrl::RemoveQuery), standin + "/auth/v1/authorize");

    // The browser: the authorize page sends it to /auth/done, which hands the
    // code to the application's veshagent: URL.
    QUrl done;
    get(authorize, &done);
    QVERIFY2(done.toString().startsWith(standin + "/auth/done"), qPrintable(done.toString()));
    const QString code = QUrlQuery(done).queryItemValue("code");
    QVERIFY(!code.isEmpty());
    const QString callback = "veshagent://auth?code=" + code;

    // Wait until the desktop knows the handler, then open the URL for real.
    auto handler = [] {
      QProcess query;
      query.start("xdg-mime", {"query", "default", "x-scheme-handler/veshagent"});
      query.waitForFinished();
      return query.readAllStandardOutput().trimmed();
    };
    QTRY_COMPARE_WITH_TIMEOUT(handler(), QByteArray("vesh-agent.desktop"), 60'000);
    QProcess xdgOpen;
    xdgOpen.start("xdg-open", {callback});
    QTRY_VERIFY_WITH_TIMEOUT(xdgOpen.state() == QProcess::NotRunning, 60'000);
    QCOMPARE(xdgOpen.exitCode(), 0);  // the second vesh-agent forwarded and exited 0
    QVERIFY2(xdgOpen.readAllStandardError().contains("another Vesh Agent is running; exiting"), "no second start");

    // The code was exchanged, the session kept in the keyring, the account fetched.
    QTRY_VERIFY_WITH_TIMEOUT(model.hasSession(), 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(!storedSession().isEmpty(), 60'000);
    const QJsonObject session = QJsonDocument::fromJson(storedSession()).object();
    QVERIFY(session["access_token"].toString().startsWith("at-"));
    QTRY_VERIFY_WITH_TIMEOUT(model.account().has_value(), 60'000);
    QVERIFY(!model.isSigningIn());
    QCOMPARE(model.accountError(), QString());
    QStringList paths;
    for (const auto& entry : QJsonDocument::fromJson(get(QUrl(standin + "/_standin/log"))).array())
      paths << entry.toObject()["path"].toString();
    QVERIFY2(paths.contains("/auth/v1/token") && paths.contains("/v1/account"), qPrintable(paths.join(' ')));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  SignInTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "sign_in_test.moc"
