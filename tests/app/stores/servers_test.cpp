// The server store over real listeners: python processes serving on free
// loopback ports with their working folder inside the test's HOME, listed by
// the engine through lsof and ps and stopped through it; the browser is the
// test desktop's recording xdg-open.
#include "app/model/stores.h"
#include "tests/app/process_end.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThreadPool>

#include <signal.h>

#include <memory>

using namespace vesh::app;
using namespace std::chrono_literals;

namespace {

// tests/app/stores/listener.py: listens on N free loopback ports and prints
// them; "1" makes it ignore SIGTERM.
QString listenerScript() { return QStringLiteral(VESH_SOURCE_DIR "/tests/app/stores/listener.py"); }

QString python() { return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

QString projectFolder(const QString& name) {
  const QString folder = QDir::homePath() + "/projects/" + name;
  QDir().mkpath(folder);
  return folder;
}

struct Listener {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  QList<int> ports;
  quint32 pid() const { return static_cast<quint32>(process->processId()); }
};

Listener startListener(int ports, bool stubborn) {
  Listener l;
  l.process->setWorkingDirectory(projectFolder(stubborn ? "stubborn" : "api"));
  l.process->start(python(), {listenerScript(), QString::number(ports), stubborn ? "1" : "0"});
  if (!l.process->waitForStarted(60'000) || !l.process->waitForReadyRead(60'000)) return l;
  for (const QByteArray& port : l.process->readLine().trimmed().split(' ')) l.ports.append(port.toInt());
  return l;
}

int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

QList<int> portsOf(const ServerStore& store, quint32 pid) {
  QList<int> ports;
  for (const auto& s : store.servers())
    if (s.pid == pid) ports.append(s.port);
  return ports;
}

// Lists until `done` holds (a listing may begin before a process listens).
template <typename Done>
bool refreshUntil(ServerStore& store, Done done) {
  QSignalSpy finished(&store, &ServerStore::lastRefreshChanged);
  for (int round = 0; round < 120; ++round) {
    if (done()) return true;
    store.refresh();
    if (!finished.wait(60'000)) return false;
  }
  return done();
}

QStringList openedUrls() {
  QFile log(qEnvironmentVariable("VESH_TEST_OPEN_LOG"));
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class ServerStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void refreshesDoNotOverlap() {
    ServerStore store;
    qint64 tick = 0;
    store.setClock([&tick] { return QDateTime::fromMSecsSinceEpoch(++tick * 1000, Qt::UTC); });
    QSignalSpy stamps(&store, &ServerStore::lastRefreshChanged);
    QVERIFY(!store.lastRefresh().isValid());

    store.refresh();
    QVERIFY(store.isRefreshing());
    store.refresh();
    store.refresh();
    utilityPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(stamps.count(), 1);
    QVERIFY(!store.isRefreshing());
    QCOMPARE(store.lastRefresh(), QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));

    store.refresh();
    QVERIFY(stamps.wait(60'000));
    QCOMPARE(store.lastRefresh(), QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC));
  }

  // Two ports of one process vanish together the moment it is stopped; a
  // process that shrugs off the stop is listed again by the refresh after it.
  void stopDropsTheProcessAtOnceAndASurvivorComesBack() {
    Listener twoPorts = startListener(2, false);
    Listener stubborn = startListener(1, true);
    QCOMPARE(twoPorts.ports.size(), 2);
    QCOMPARE(stubborn.ports.size(), 1);
    ServerStore store;
    store.setStopSettle(20ms);
    // The pids, not the listeners: a closure holding this file's own types
    // inside the test class draws a linkage warning in a unity build.
    const quint32 twoPid = twoPorts.pid(), stubbornPid = stubborn.pid();
    QVERIFY(refreshUntil(store, [&store, twoPid, stubbornPid] {
      return portsOf(store, twoPid).size() == 2 && portsOf(store, stubbornPid).size() == 1;
    }));
    const auto row = *std::ranges::find(store.servers(), twoPorts.ports[1], &DevServer::port);
    QCOMPARE(row.process, QString("python3"));
    QCOMPARE(row.cwd, QDir::homePath() + "/projects/api");
    QVERIFY(!store.serverValues().isEmpty());

    QSignalSpy changes(&store, &ServerStore::serversChanged);
    QSignalSpy stamps(&store, &ServerStore::lastRefreshChanged);
    store.stop(row);
    QCOMPARE(changes.count(), 1);  // both rows in one change
    QVERIFY(portsOf(store, twoPorts.pid()).isEmpty());
    QCOMPARE(portsOf(store, stubborn.pid()).size(), 1);
    QCOMPARE(store.serverValues().size(), store.servers().size());

    // Stopped through the engine: ended by SIGTERM, then listed no more.
    QVERIFY(processEnded(*twoPorts.process, 60'000));
    QCOMPARE(twoPorts.process->exitStatus(), QProcess::CrashExit);
    QVERIFY(stamps.wait(60'000));  // the refresh after the stop
    QVERIFY(portsOf(store, twoPorts.pid()).isEmpty());

    const DevServer survivor = *std::ranges::find(store.servers(), stubborn.pid(), &DevServer::pid);
    changes.clear();
    stamps.clear();
    store.stop(survivor);
    QCOMPARE(changes.count(), 1);
    QVERIFY(portsOf(store, stubborn.pid()).isEmpty());
    QVERIFY(stamps.wait(60'000));
    QCOMPARE(portsOf(store, stubborn.pid()), stubborn.ports);
    QCOMPARE(stubborn.process->state(), QProcess::Running);
    stubborn.process->kill();
    stubborn.process->waitForFinished(60'000);
  }

  void pythonHttpServerIsListedAndStopped() {
    const int port = freePort();
    QVERIFY(port > 1024);
    QProcess server;
    server.setWorkingDirectory(projectFolder("site"));
    server.start(python(), {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1"});
    QVERIFY(server.waitForStarted(60'000));
    ServerStore store;
    store.setStopSettle(20ms);
    QVERIFY(refreshUntil(store, [&] { return !portsOf(store, quint32(server.processId())).isEmpty(); }));
    const auto row = *std::ranges::find(store.servers(), quint32(server.processId()), &DevServer::pid);
    QCOMPARE(row.port, port);
    QCOMPARE(row.cwd, QDir::homePath() + "/projects/site");
    QVERIFY(row.command.contains("http.server"));

    // Opened and stopped the way the views do it, with the row they were given.
    QQmlEngine engine;
    QQmlEngine::setObjectOwnership(&store, QQmlEngine::CppOwnership);
    engine.globalObject().setProperty("store", engine.newQObject(&store));
    const QString rowOfServer = QStringLiteral("store.servers.find(s => s.pid === %1)").arg(row.pid);
    const qsizetype opened = openedUrls().size();
    QVERIFY(!engine.evaluate(QStringLiteral("store.open(%1)").arg(rowOfServer)).isError());
    QTRY_COMPARE_WITH_TIMEOUT(openedUrls().mid(opened), QStringList{QStringLiteral("http://localhost:%1").arg(port)},
                              60'000);

    QSignalSpy stamps(&store, &ServerStore::lastRefreshChanged);
    QVERIFY(!engine.evaluate(QStringLiteral("store.stop(%1)").arg(rowOfServer)).isError());
    QVERIFY(portsOf(store, row.pid).isEmpty());
    QVERIFY(processEnded(server, 60'000));
    QCOMPARE(server.exitStatus(), QProcess::CrashExit);
    QVERIFY(stamps.wait(60'000));
    QVERIFY(portsOf(store, row.pid).isEmpty());
  }

  void openShowsTheLoopbackAddress() {
    const qsizetype opened = openedUrls().size();
    ServerStore store;
    DevServer none;  // no port: no address to open
    store.open(none);
    DevServer vite;
    vite.pid = 4242;
    vite.port = 5173;
    store.open(vite);
    QTRY_COMPARE_WITH_TIMEOUT(openedUrls().mid(opened), QStringList{"http://localhost:5173"}, 60'000);
  }
};

QTEST_GUILESS_MAIN(ServerStoreTest)
#include "servers_test.moc"
