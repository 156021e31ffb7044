// The servers tab on screen over real listeners: `python3 -m http.server` on
// free loopback ports, listed by the server store through the engine, stopped
// from the row's button; the browser and the file manager are the recording
// ones of the test desktop.
#include "../routes/support.h"
#include "support.h"
#include "tests/app/process_end.h"
#include "tests/support/ports.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace notch_tabs;
using vesh::app::DevServer;
using vesh::app::ServerStore;

namespace {

struct HttpServer {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  int port = 0;
  QString folder;
  quint32 pid() const { return quint32(process->processId()); }
};

HttpServer startServer(const QString& name, int port = 0) {
  HttpServer s;
  s.folder = QDir::homePath() + "/projects/" + name;
  QDir().mkpath(s.folder);
  s.port = port ? port : vesh::testing::unused_port();
  s.process->setWorkingDirectory(s.folder);
  s.process->start("python3", {"-m", "http.server", QString::number(s.port), "--bind", "127.0.0.1"});
  s.process->waitForStarted(kWait);
  return s;
}

bool listed(const ServerStore& store, const HttpServer& s) {
  return std::ranges::any_of(store.servers(), [&](const DevServer& d) { return d.pid == s.pid() && d.port == s.port; });
}

// Lists until every server is there (a listing may come before one listens).
bool refreshUntilListed(ServerStore& store, const QList<HttpServer*>& servers) {
  QSignalSpy finished(&store, &ServerStore::lastRefreshChanged);
  for (int round = 0; round < 120; ++round) {
    if (std::ranges::all_of(servers, [&](HttpServer* s) { return listed(store, *s); })) return true;
    store.refresh();
    if (!finished.wait(kWait)) return false;
  }
  return false;
}

QStringList ports(QQuickItem* root) { return texts(visibleItems(root, "port")); }

}  // namespace

class ServersViewTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsDividersAndStop() {
    HttpServer a = startServer("alpha"), b = startServer("beta"), c = startServer("gamma");
    Tab tab;
    ServerStore& store = tab.model().servers();
    store.setStopSettle(std::chrono::milliseconds(20));
    QVERIFY(refreshUntilListed(store, {&a, &b, &c}));
    // Only our three: the desktop may run other listeners of its own.
    QList<int> ours{a.port, b.port, c.port};
    std::ranges::sort(ours);

    QQuickItem* root = tab.show("import Vesh.Notch\nNotchServers { width: 572 }");
    QVERIFY(root);
    QVERIFY(visibleItems(root, "serversEmpty").isEmpty());
    QList<QQuickItem*> rows = visibleItems(root, "serverRow");
    QStringList ourRows;
    for (QQuickItem* row : rows)
      if (ours.contains(row->property("portText").toString().mid(1).toInt())) ourRows.append(row->property("portText").toString());
    QCOMPARE(ourRows, (QStringList{":" + QString::number(ours[0]), ":" + QString::number(ours[1]),
                                   ":" + QString::number(ours[2])}));
    // One line between each two processes, none below the last row. Other
    // programs' servers may come and go between two readings: compare one
    // listing with itself.
    QTRY_COMPARE_WITH_TIMEOUT(visibleItems(root, "divider").size(), visibleItems(root, "serverRow").size() - 1, 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(visibleItems(visibleItems(root, "serverRow").last(), "divider").isEmpty(), 60'000);
    rows = visibleItems(root, "serverRow");

    QQuickItem* betaRow = nullptr;
    for (QQuickItem* row : rows)
      if (row->property("portText").toString() == ":" + QString::number(b.port)) betaRow = row;
    QVERIFY(betaRow);
    QCOMPARE(texts(visibleItems(betaRow, "path")), QStringList{"~/projects/beta"});
    QCOMPARE(visibleItems(betaRow, "framework").value(0)->property("textFormat").toInt(), int(Qt::PlainText));

    // Open in browser: the loopback address; Show in Files: the folder.
    routes_support::clearLog("VESH_TEST_OPEN_LOG");
    routes_support::clearLog("VESH_TEST_REVEAL_LOG");
    tab.click(visibleItems(betaRow, "openButton").value(0));
    QTRY_COMPARE_WITH_TIMEOUT(routes_support::openedLines(),
                              QStringList{QStringLiteral("http://localhost:%1").arg(b.port)}, kWait);
    tab.click(visibleItems(betaRow, "showButton").value(0));
    QTRY_COMPARE_WITH_TIMEOUT(routes_support::reveals().size(), 1, kWait);
    QCOMPARE(routes_support::reveals()[0]["method"].toString(), QString("ShowFolders"));
    QCOMPARE(QUrl(routes_support::reveals()[0]["uris"].toArray()[0].toString()).toLocalFile(), b.folder);

    // Stop: the row goes at once, then the process ends.
    const qsizetype before = rows.size();
    tab.click(visibleItems(betaRow, "stopButton").value(0));
    QCOMPARE(visibleItems(root, "serverRow").size(), before - 1);
    QVERIFY(!ports(root).contains(":" + QString::number(b.port)));
    QVERIFY(processEnded(*b.process, kWait));
    QCOMPARE(visibleItems(root, "divider").size(), before - 2);

    for (HttpServer* s : {&a, &c}) {
      s->process->kill();
      s->process->waitForFinished(kWait);
    }
  }

  // While the pointer rests on a row's Stop, a listing that brings a server
  // on a lower port (listed before it) moves no row; Stop ends the process
  // the row showed, not the newcomer; when the pointer leaves, the newest
  // listing is laid out.
  void aHeldRowStopsItsOwnProcess() {
    // Below the ports the system hands out, so that the other tests' listeners
    // (all on such ports) do not push its row out of the window.
    HttpServer aimed = startServer("aimed", vesh::testing::unused_port_in(20000, 30000));
    Tab tab;
    ServerStore& store = tab.model().servers();
    store.setStopSettle(std::chrono::milliseconds(20));
    QVERIFY(refreshUntilListed(store, {&aimed}));
    const quint32 aimedPid = aimed.pid();
    // Room beside the rows, for the pointer to leave them however many
    // listeners the desktop has.
    QQuickItem* page = tab.show("import QtQuick\nimport Vesh.Notch\n"
                                "Item { width: 772; height: 1000; NotchServers { width: 572 } }");
    QVERIFY(page);
    QQuickItem* root = page->childItems().value(0);
    QObject* rows = root->findChild<QObject*>("serverRows");
    QVERIFY(rows);
    auto rowOf = [&](quint32 pid, int port) -> QQuickItem* {
      for (QQuickItem* row : visibleItems(root, "serverRow")) {
        const auto shown = row->property("server").value<DevServer>();
        if (shown.pid == pid && shown.port == port) return row;
      }
      return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(aimedPid, aimed.port), kWait);
    QQuickItem* stop = visibleItems(rowOf(aimedPid, aimed.port), "stopButton").value(0);
    QVERIFY(stop);
    const QPoint at = stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint();
    QTest::mouseMove(&tab.view(), at);
    QTRY_VERIFY_WITH_TIMEOUT(rows->property("held").toBool(), kWait);
    const QPointer<QQuickItem> held = rowOf(aimedPid, aimed.port);
    const QPointF shownAt = held->mapToScene({0, 0});
    const int shownPlace = int(visibleItems(root, "serverRow").indexOf(held.data()));

    HttpServer newcomer = startServer("newcomer", vesh::testing::unused_port_in(1024, aimed.port));
    QVERIFY(newcomer.port);
    QVERIFY(refreshUntilListed(store, {&newcomer}));
    QVERIFY(std::ranges::find_if(store.servers(), [&](const DevServer& d) { return d.pid == newcomer.pid(); }) <
            std::ranges::find_if(store.servers(), [&](const DevServer& d) { return d.pid == aimed.pid(); }));
    QCoreApplication::processEvents();
    QCOMPARE(rowOf(aimedPid, aimed.port), held.data());
    QCOMPARE(held->mapToScene({0, 0}), shownAt);
    QCOMPARE(visibleItems(root, "serverRow").indexOf(held.data()), shownPlace);
    QVERIFY(!rowOf(newcomer.pid(), newcomer.port));

    // Pressed, a listing, released: the row under the pointer is still ours.
    QTest::mousePress(&tab.view(), Qt::LeftButton, {}, at);
    QSignalSpy listings(&store, &ServerStore::lastRefreshChanged);
    store.refresh();
    QVERIFY(listings.wait(kWait));
    QTest::mouseRelease(&tab.view(), Qt::LeftButton, {}, at);
    QVERIFY(!rowOf(aimedPid, aimed.port));  // gone at once, though held
    QVERIFY(processEnded(*aimed.process, kWait));
    QCOMPARE(newcomer.process->state(), QProcess::Running);
    store.refresh();
    QVERIFY(listings.wait(kWait));
    QVERIFY(listed(store, newcomer));

    // The pointer leaves the rows: the newest listing is laid out.
    QTest::mouseMove(&tab.view(), QPoint(672, 500));
    QTRY_VERIFY_WITH_TIMEOUT(!rows->property("held").toBool(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(newcomer.pid(), newcomer.port), kWait);
    QVERIFY(!rowOf(aimedPid, aimed.port));
    newcomer.process->kill();
    newcomer.process->waitForFinished(kWait);
  }

  void noServers() {
    Tab tab;
    QQuickItem* root = tab.show("import Vesh.Notch\nNotchServers { width: 572; servers: [] }");
    QVERIFY(root);
    QCOMPARE(texts(visibleItems(root, "emptyText")), QStringList{"No dev servers listening."});
    QVERIFY(visibleItems(root, "serverRow").isEmpty());
  }
};

QTEST_MAIN(ServersViewTest)
#include "servers_view_test.moc"
