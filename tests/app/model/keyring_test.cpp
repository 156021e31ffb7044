// Start-up with a keyring that holds every call unanswered: the listening
// model starts signed out at once, says why, and takes the stored session up
// once the keyring answers, unless the user signed in meanwhile.
#include "app/model/app_model.h"
#include "app/platform/keychain.h"
#include "support.h"
#include "tests/app/stalled_keyring.h"

#include <QDateTime>
#include <QTest>

using namespace vesh::app;
using vesh::platform::Keychain;

namespace {

constexpr char kSilent[] = "The keyring did not answer";

QString storedSession() {
  Keychain keychain(QStringLiteral("vesh-agent"));
  return keychain.loadSession().value_or(QString());
}

class KeyringTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { support::pointSettingsAtStandin(); }

  void lateKeyring_data() {
    QTest::addColumn<bool>("signInMeanwhile");
    QTest::newRow("the stored session is taken up") << false;
    QTest::newRow("a sign-in meanwhile wins") << true;
  }
  void lateKeyring() {
    QFETCH(bool, signInMeanwhile);
    const QString stored = support::standinSession(QDateTime::currentSecsSinceEpoch() + 3600);
    {
      Keychain keychain(QStringLiteral("vesh-agent"));
      keychain.saveSession(stored);
      QVERIFY(keychain.waitForIdle());
    }
    support::EngineLog log;
    support::StalledKeyring keyring;
    QVERIFY(keyring.stalled());
    Preferences preferences;
    AppModel model(preferences, true);
    QVERIFY(!model.hasSession());
    QCOMPARE(model.accountError(), QString(kSilent));
    QVERIFY2(model.engineError().isEmpty(), qPrintable(model.engineError()));
    QVERIFY(log.contains(QStringLiteral("listening on ")));
    QCOMPARE(log.lines().filter(QStringLiteral("the keyring did not answer")).size(), 1);

    const QString fresh = support::standinSession(QDateTime::currentSecsSinceEpoch() + 7200);
    if (signInMeanwhile) model.sessionReported(fresh.toStdString());  // as the engine reports a sign-in

    keyring.resume();
    QTRY_COMPARE_WITH_TIMEOUT(model.accountError(), QString(), 30'000);
    QVERIFY(model.hasSession());
    if (!signInMeanwhile) QTRY_VERIFY_WITH_TIMEOUT(model.account().has_value(), 30'000);  // the engine holds it
    // The sign-in's own save waits behind the stalled keyring: it lands once that answers.
    QTRY_COMPARE_WITH_TIMEOUT(storedSession(), signInMeanwhile ? fresh : stored, 60'000);
    QCOMPARE(log.lines().filter(QStringLiteral("the keyring answered")).size(), signInMeanwhile ? 0 : 1);
  }
};

}  // namespace

QTEST_GUILESS_MAIN(KeyringTest)
#include "keyring_test.moc"
