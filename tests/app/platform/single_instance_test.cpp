// One instance per user: forwarding, a crashed predecessor, simultaneous starts.
// Other starts are this program again in child mode (VESH_SI_CHILD): it claims
// and prints "claimed" or "forwarded".
#include "app/platform/single_instance.h"
#include "tests/app/process_end.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

using vesh::platform::SingleInstance;

namespace {

const QString kName = "vesh-test";

QString socketPath() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/" + kName + ".sock";
}

QProcess* startChild(const QStringList& arguments, const QString& mode = "once") {
  auto* child = new QProcess;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("VESH_SI_CHILD", mode);
  child->setProcessEnvironment(env);
  child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child->start(QCoreApplication::applicationFilePath(), arguments);
  return child;
}

// Child mode "once": claim and report. "serve N": claim; when claimed, stay
// until N later starts were forwarded here, then exit. "busy N": as "serve",
// but first 5 s without an event loop, as a start building its windows.
int childMain(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList mode = qEnvironmentVariable("VESH_SI_CHILD").split(' ');
  SingleInstance instance(kName);
  int received = 0;
  const int wanted = mode.value(1).toInt();
  QObject::connect(&instance, &SingleInstance::started, [&](const QStringList&) {
    if (++received >= wanted) app.quit();
  });
  const bool claimed = instance.claim(app.arguments().mid(1));
  fputs(claimed ? "claimed\n" : "forwarded\n", stdout);
  fflush(stdout);
  if (mode[0] == "crash" && claimed) abort();  // leaves the socket file and no server
  if ((mode[0] != "serve" && mode[0] != "busy") || !claimed) return 0;
  if (mode[0] == "busy") QThread::sleep(5);
  QTimer::singleShot(30'000, &app, [&] { app.exit(2); });
  return app.exec();
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT
 private slots:
  void forwardsArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("bare start") << QStringList{};
    QTest::newRow("callback URL") << QStringList{"veshagent://auth?code=a+b%20c&state=1"};
    QTest::newRow("several") << QStringList{"--x", "veshagent://billing", "with space", "Zoë"};
  }
  void forwardsArguments() {
    QFETCH(QStringList, arguments);
    SingleInstance first(kName);
    QSignalSpy started(&first, &SingleInstance::started);
    QVERIFY(first.claim({}));

    std::unique_ptr<QProcess> second(startChild(arguments));
    QVERIFY(started.wait(60'000));
    QVERIFY(processEnded(*second, 60'000));
    QCOMPARE(second->readAllStandardOutput(), QByteArray("forwarded\n"));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started[0][0].toStringList(), arguments);
  }

  void socketIsTheUsersOnly() {
    SingleInstance first(kName);
    QVERIFY(first.claim({}));
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(socketPath()).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 0777, 0700u);
  }

  // A predecessor that died holding the socket: the next start takes over.
  void recoversAfterACrash() {
    std::unique_ptr<QProcess> crashed(startChild({}, "crash"));
    QVERIFY(processEnded(*crashed, 60'000));
    QCOMPARE(crashed->readAllStandardOutput(), QByteArray("claimed\n"));
    QVERIFY(QFile::exists(socketPath()));

    SingleInstance next(kName);
    QSignalSpy started(&next, &SingleInstance::started);
    QVERIFY(next.claim({}));
    std::unique_ptr<QProcess> later(startChild({"veshagent://billing"}));
    QVERIFY(started.wait(60'000));
    QVERIFY(processEnded(*later, 60'000));
    QCOMPARE(later->readAllStandardOutput(), QByteArray("forwarded\n"));
  }

  // An instance that answers late is still the one instance: a second start
  // waits for it rather than taking its socket over.
  void waitsForABusyInstance() {
    std::unique_ptr<QProcess> busy(startChild({}, "busy 1"));
    QVERIFY(busy->waitForReadyRead(60'000));
    QCOMPARE(busy->readLine(), QByteArray("claimed\n"));
    std::unique_ptr<QProcess> second(startChild({"veshagent://billing"}));
    QVERIFY(processEnded(*second, 60'000));
    QCOMPARE(second->readAllStandardOutput(), QByteArray("forwarded\n"));
    QVERIFY(processEnded(*busy, 60'000));
    QCOMPARE(busy->exitCode(), 0);
  }

  // Connections that never send their line are dropped after a few seconds;
  // a line that arrived while the event loop was stalled is still taken.
  void idleConnectionsAreDropped() {
    SingleInstance first(kName);
    QSignalSpy started(&first, &SingleInstance::started);
    QVERIFY(first.claim({}));
    struct Client {
      QByteArray sends;  // before the wait; never a whole line
      std::unique_ptr<QLocalSocket> socket = std::make_unique<QLocalSocket>();
    };
    std::vector<Client> idle;
    for (int i = 0; i < 40; ++i) idle.push_back({i % 2 ? QByteArray("[\"half a line") : QByteArray()});
    for (auto& client : idle) {
      client.socket->connectToServer(socketPath());
      QVERIFY(client.socket->waitForConnected(5000));
      client.socket->write(client.sends);
      client.socket->flush();
    }
    QLocalSocket late;
    late.connectToServer(socketPath());
    QVERIFY(late.waitForConnected(5000));
    QTest::qWait(300);  // every connection accepted, its clock running
    late.write("[\"veshagent://billing\"]\n");
    late.flush();
    QThread::sleep(7);  // past the limit without an event loop
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 10'000);
    QCOMPARE(started[0][0].toStringList(), QStringList{"veshagent://billing"});
    QVERIFY(late.waitForReadyRead(5000) || late.bytesAvailable() > 0);
    QCOMPARE(late.readLine(), QByteArray("ok\n"));

    for (auto& client : idle)
      QTRY_COMPARE_WITH_TIMEOUT(client.socket->state(), QLocalSocket::UnconnectedState, 30'000);
    QCOMPARE(started.size(), 1);
    // The instance still answers afterwards.
    std::unique_ptr<QProcess> next(startChild({"again"}));
    QVERIFY(started.wait(60'000));
    QVERIFY(processEnded(*next, 60'000));
    QCOMPARE(next->readAllStandardOutput(), QByteArray("forwarded\n"));
  }

  void simultaneousStartsEndWithOne() {
    constexpr int kStarts = 6;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < kStarts; ++i)
      starts.emplace_back(startChild({QString::number(i)}, QString("serve %1").arg(kStarts - 1)));
    int claimed = 0, forwarded = 0;
    for (auto& start : starts) {
      QVERIFY(processEnded(*start, 40'000));
      QCOMPARE(start->exitCode(), 0);
      const QByteArray said = start->readAllStandardOutput();
      claimed += said == "claimed\n";
      forwarded += said == "forwarded\n";
    }
    QCOMPARE(claimed, 1);
    QCOMPARE(forwarded, kStarts - 1);
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("VESH_SI_CHILD")) return childMain(argc, argv);
  QCoreApplication app(argc, argv);
  SingleInstanceTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "single_instance_test.moc"
