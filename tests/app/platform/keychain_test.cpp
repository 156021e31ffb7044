// The sign-in session in the real Secret Service of the private session bus.
#include "app/platform/keychain.h"
#include "tests/app/process_end.h"
#include "tests/app/stalled_keyring.h"

#include <QDirIterator>
#include <QProcess>
#include <QSemaphore>
#include <QTest>

#include <qt6keychain/keychain.h>

using vesh::platform::Keychain;
using namespace std::chrono_literals;

namespace {

constexpr char kService[] = "vesh-agent";

// The items secret-tool finds for the service and account (all of them,
// locked ones too), as "secret" values.
QStringList storedSecrets(const QString& account) {
  QProcess tool;
  tool.start("secret-tool", {"search", "--all", "server", kService, "user", account});
  tool.waitForFinished();
  QStringList secrets;
  for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n'))
    if (line.startsWith("secret = ")) secrets << line.mid(9);
  return secrets;
}

// Writes raw bytes the way the application's own keychain layer would find
// them, on the thread its jobs run on.
void writeRaw(const QString& account, const QByteArray& bytes) {
  auto* job = new QKeychain::WritePasswordJob(kService);
  job->setInsecureFallback(false);
  job->setKey(account);
  job->setBinaryData(bytes);
  QSemaphore done;
  QObject::connect(job, &QKeychain::Job::finished, [&done] { done.release(); });
  job->moveToThread(Keychain::jobThread());
  QMetaObject::invokeMethod(job, [job] { job->start(); });
  QVERIFY(done.tryAcquire(1, 60'000));
}

void runDBus(const QStringList& arguments) {
  QProcess send;
  send.start("dbus-send", QStringList{"--session", "--print-reply"} + arguments);
  QVERIFY(processEnded(send));
  QCOMPARE(send.exitCode(), 0);
}

// A message handler that keeps what the "engine" category said.
QStringList* logLines = nullptr;
void keepLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (logLines && context.category && QByteArray(context.category) == "engine") logLines->append(message);
}

}  // namespace

class KeychainTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    Keychain keychain(kService);
    keychain.remove(Keychain::kSessionAccount);
    keychain.remove(Keychain::kLegacyAccount);
  }

  void nothingStoredLoadsAsNone() {
    Keychain keychain(kService);
    QCOMPARE(keychain.loadSession(), std::nullopt);
    QVERIFY(!keychain.sessionUnknown());
  }

  void saveTwiceKeepsOneItemWithTheSecond() {
    Keychain keychain(kService);
    keychain.saveSession("{\"access_token\":\"a1\"}");
    keychain.saveSession("{\"access_token\":\"a2\",\"name\":\"Zoë\"}");
    QCOMPARE(keychain.loadSession(), std::optional<QString>("{\"access_token\":\"a2\",\"name\":\"Zoë\"}"));
    QCOMPARE(storedSecrets(Keychain::kSessionAccount).size(), 1);
    // A second object (the next start) reads the same item.
    Keychain next(kService);
    QCOMPARE(next.loadSession(), std::optional<QString>("{\"access_token\":\"a2\",\"name\":\"Zoë\"}"));
  }

  // Jobs are asynchronous; they finish in the order they were asked for.
  void jobsRunInOrder_data() {
    QTest::addColumn<QStringList>("steps");  // "save:X" or "delete"
    QTest::addColumn<QString>("expected");   // empty: none
    QTest::newRow("save, delete") << QStringList{"save:one", "delete"} << "";
    QTest::newRow("delete, save") << QStringList{"delete", "save:one"} << "one";
    QTest::newRow("save, delete, save") << QStringList{"save:one", "delete", "save:two"} << "two";
    QTest::newRow("save, save, delete") << QStringList{"save:one", "save:two", "delete"} << "";
  }
  void jobsRunInOrder() {
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    Keychain keychain(kService);
    for (const QString& step : steps) {
      if (step == "delete")
        keychain.remove(Keychain::kSessionAccount);
      else
        keychain.saveSession(step.mid(5));
    }
    const auto loaded = keychain.loadSession();
    QCOMPARE(loaded, expected.isEmpty() ? std::nullopt : std::optional<QString>(expected));
    QCOMPARE(storedSecrets(Keychain::kSessionAccount).size(), expected.isEmpty() ? 0 : 1);
  }

  void notUtf8LoadsAsNone() {
    writeRaw(Keychain::kSessionAccount, QByteArray("{\"a\":\"\xff\xfe\"}"));
    Keychain keychain(kService);
    QCOMPARE(keychain.loadSession(), std::nullopt);
  }

  void legacyDeleteLeavesTheSession() {
    Keychain keychain(kService);
    keychain.saveSession("session");
    writeRaw(Keychain::kLegacyAccount, "old token");
    keychain.remove(Keychain::kLegacyAccount);
    keychain.waitForIdle();
    QCOMPARE(storedSecrets(Keychain::kLegacyAccount).size(), 0);
    QCOMPARE(keychain.loadSession(), std::optional<QString>("session"));
  }

  void theSecretIsInNoFileUnderHome() {
    const QString secret = "vesh-secret-" + QString::number(QDateTime::currentMSecsSinceEpoch());
    Keychain keychain(kService);
    keychain.saveSession(secret);
    keychain.waitForIdle();
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly)) QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
    }
  }

  // A locked keyring reads as "not found" although the item is there: the
  // load says none but flags it as unknown, and the item survives.
  void lockedKeyringIsNotAbsence() {
    {
      Keychain keychain(kService);
      keychain.saveSession("kept");
      keychain.waitForIdle();
    }
    runDBus({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
             "array:objpath:/org/freedesktop/secrets/collection/login"});
    Keychain keychain(kService);
    QCOMPARE(keychain.loadSession(), std::nullopt);
    QVERIFY(keychain.sessionUnknown());
    // Unlock with the keyring's password through gnome-keyring's own interface.
    QProcess unlock;
    unlock.start("/usr/bin/python3", {QString(VESH_SOURCE_DIR) + "/tests/app/unlock_keyring.py"});
    QVERIFY(processEnded(unlock));
    QCOMPARE(unlock.exitCode(), 0);
    QCOMPARE(keychain.loadSession(), std::optional<QString>("kept"));
    QVERIFY(!keychain.sessionUnknown());
  }

  // A Secret Service that holds every call unanswered: the read gives up at
  // its limit and brings the session once the service answers; a keychain
  // with jobs stuck behind it goes within its short wait, and what it queued
  // still lands once the service answers.
  void silentKeyring() {
    {
      Keychain keychain(kService);
      keychain.saveSession("kept");
      QVERIFY(keychain.waitForIdle());
    }
    support::StalledKeyring keyring;
    QVERIFY(keyring.stalled());
    Keychain keychain(kService);
    std::vector<std::optional<QString>> late;
    connect(&keychain, &Keychain::lateSession, this, [&](std::optional<QString> s) { late.push_back(s); });
    // The keychain's own limit, not the bus's 25 s for an unanswered call:
    // only its own wait marks the read timed out, with no answer yet.
    QCOMPARE(keychain.loadSession(300ms), std::nullopt);
    QVERIFY(keychain.readTimedOut());
    QVERIFY(keychain.sessionUnknown());  // not proof of absence
    {
      Keychain leaving(kService);
      leaving.saveSession("saved while stalled");
    }
    QVERIFY(late.empty());

    keyring.resume();
    QTRY_COMPARE_WITH_TIMEOUT(late.size(), size_t(1), 30'000);
    QCOMPARE(late[0], std::optional<QString>("kept"));
    QVERIFY(!keychain.sessionUnknown());
    Keychain next(kService);
    QCOMPARE(next.loadSession(), std::optional<QString>("saved while stalled"));
    QVERIFY(!next.readTimedOut());
  }

  // Quitting waits for a silent keyring once in all: the keychain that goes
  // with a job held sets one deadline, and another keychain and then the job
  // thread end by that same deadline rather than each waiting afresh. The
  // thread, free between the keyring's calls, still ends and is joined.
  void quitWaitsOnce() {
    if (qEnvironmentVariableIsSet("VESH_KEYCHAIN_QUIT_CHILD")) return quitWaitsOnceChild();
    QProcess child;  // the deadline and the thread are the process's own
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VESH_KEYCHAIN_QUIT_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"quitWaitsOnce"});
    QVERIFY(processEnded(child, 60'000));
    QCOMPARE(child.exitCode(), 0);
  }

  // Without a Secret Service: none, one clear log line, nothing written.
  void noSecretService() {
    if (qEnvironmentVariableIsSet("VESH_KEYCHAIN_CHILD")) return noSecretServiceChild();
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VESH_KEYCHAIN_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start("dbus-run-session", {"--config-file=" + QString(VESH_SOURCE_DIR) + "/tests/app/bare-session-bus.conf", "--", QCoreApplication::applicationFilePath(),
                                     "noSecretService"});
    QVERIFY(processEnded(child, 60'000));
    QCOMPARE(child.exitCode(), 0);
  }

 private:
  void quitWaitsOnceChild() {
    {
      Keychain keychain(kService);
      keychain.saveSession("answered");
    }
    QVERIFY(Keychain::quitDeadline().isForever());  // nothing was held
    support::StalledKeyring keyring;
    QVERIFY(keyring.stalled());
    {
      Keychain keychain(kService);
      keychain.saveSession("held");
    }
    const QDeadlineTimer shared = Keychain::quitDeadline();
    QVERIFY(!shared.isForever());
    {
      Keychain keychain(kService);
      keychain.saveSession("held too");
    }
    QCOMPARE(Keychain::quitDeadline().deadlineNSecs(), shared.deadlineNSecs());
    QVERIFY(Keychain::stopJobThread());
  }

  void noSecretServiceChild() {
    QStringList lines;
    logLines = &lines;
    qInstallMessageHandler(keepLog);
    const QDateTime before = QDateTime::currentDateTime();
    {
      Keychain keychain(kService);
      QCOMPARE(keychain.loadSession(), std::nullopt);
      QVERIFY(keychain.sessionUnknown());
      keychain.saveSession("in memory only");
      keychain.remove(Keychain::kLegacyAccount);
      keychain.waitForIdle();
    }
    qInstallMessageHandler(nullptr);
    logLines = nullptr;
    QVERIFY2(lines.size() == 1 && lines[0].contains("keychain unavailable"), qPrintable(lines.join('\n')));
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QFileInfo file(files.next());
      QVERIFY2(file.lastModified() < before || !file.fileName().contains("keychain", Qt::CaseInsensitive),
               qPrintable(file.filePath()));
      QFile f(file.filePath());
      if (f.open(QIODevice::ReadOnly)) QVERIFY2(!f.readAll().contains("in memory only"), qPrintable(file.filePath()));
    }
  }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "keychain_test.moc"
