// The rows of listening servers: one per process and port, the dividers, rows
// held still under the pointer, and Show in Files with the test desktop's
// recording file manager.
#include "../routes/support.h"
#include "app/kit/server_rows.h"
#include "app/model/outside_text.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using vesh::app::DevServer;

namespace {

constexpr int kWait = 60'000;

}  // namespace

class ServerRowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Rows of one process on two ports are two rows; the divider compares
  // processes with the last row's.
  void rowsOfOneProcess() {
    auto server = [](quint32 pid, int port) {
      DevServer s;
      s.pid = pid;
      s.port = port;
      s.framework = "Vite";
      return s;
    };
    const auto rows = vesh::kit::serverRows({server(7, 3000), server(7, 3001), server(9, 5173), server(9, 5174)},
                                              "/home/u");
    QStringList keys;
    QList<bool> dividers;
    for (const auto& r : rows) {
      keys.append(r.key);
      dividers.append(r.divider);
    }
    QCOMPARE(keys, (QStringList{"7:3000", "7:3001", "9:5173", "9:5174"}));
    QCOMPARE(dividers, (QList<bool>{true, true, false, false}));

    // A folder's hidden characters show as the markers every other view uses.
    DevServer hidden = server(11, 8080);
    hidden.cwd = QString::fromUtf8("/home/u/\u200Bdocs");
    QCOMPARE(vesh::kit::serverRows({hidden}, "/home/u").value(0).pathText,
             vesh::app::outside::line(QString::fromUtf8("~/\u200Bdocs")));
    QVERIFY(vesh::kit::serverRows({hidden}, "/home/u").value(0).pathText.startsWith(QString::fromUtf8("~/\u27E8")));

    // Rows that stay keep their delegate when another row goes.
    vesh::kit::ServerRowsModel model;
    model.setServers({QVariant::fromValue(server(7, 3000)), QVariant::fromValue(server(9, 5173))});
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setServers({QVariant::fromValue(server(9, 5173))});
    QCOMPARE(removed.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.rows().value(0).key, QString("9:5173"));
    QCOMPARE(model.rows().value(0).divider, false);
  }

  // Held, a list changes what rows show but no row comes, goes or moves;
  // released, the latest list is applied whole. A stopped process's rows go
  // at once either way. "pid:port" keys, uptimes in seconds.
  void heldRows_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("next");
    QTest::addColumn<QStringList>("released");
    QTest::newRow("inserted before") << QStringList{"9:5173"} << QStringList{"7:3000", "9:5173"}
                                     << QStringList{"7:3000", "9:5173"};
    QTest::newRow("inserted between") << QStringList{"7:3000", "9:5173"} << QStringList{"7:3000", "8:4000", "9:5173"}
                                      << QStringList{"7:3000", "8:4000", "9:5173"};
    QTest::newRow("gone") << QStringList{"7:3000", "9:5173"} << QStringList{"9:5173"} << QStringList{"9:5173"};
    QTest::newRow("all gone") << QStringList{"7:3000", "9:5173"} << QStringList{} << QStringList{};
    QTest::newRow("moved") << QStringList{"9:5173", "7:3000"} << QStringList{"7:3000", "9:5173"}
                           << QStringList{"7:3000", "9:5173"};
    QTest::newRow("a new port of a process") << QStringList{"9:5173"} << QStringList{"9:5172", "9:5173"}
                                             << QStringList{"9:5172", "9:5173"};
  }

  void heldRows() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, next);
    QFETCH(QStringList, released);
    auto list = [](const QStringList& keys, quint64 uptime) {
      QVariantList servers;
      for (const QString& key : keys) {
        DevServer s;
        s.pid = key.section(':', 0, 0).toUInt();
        s.port = key.section(':', 1).toInt();
        s.framework = "Vite";
        s.uptimeSeconds = uptime;
        servers.append(QVariant::fromValue(s));
      }
      return servers;
    };
    auto keys = [](const vesh::kit::ServerRowsModel& model) {
      QStringList found;
      for (const auto& row : model.rows()) found.append(row.key);
      return found;
    };
    vesh::kit::ServerRowsModel model;
    model.setServers(list(before, 60));
    model.setHeld(true);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    model.setServers(list(next, 3600));
    QCOMPARE(keys(model), before);
    QCOMPARE(inserted.count() + removed.count() + moved.count(), 0);
    // Rows still listed show the new contents.
    for (const auto& row : model.rows())
      QCOMPARE(row.uptimeText, next.contains(row.key) ? QStringLiteral("1h 00m") : QStringLiteral("1m"));

    model.setHeld(false);
    QCOMPARE(keys(model), released);
    QCOMPARE(model.count(), released.size());
    const auto expected = vesh::kit::serverRows([&] {
      QList<DevServer> servers;
      for (const QVariant& v : list(next, 3600)) servers.append(v.value<DevServer>());
      return servers;
    }(), QDir::homePath());
    QCOMPARE(model.rows(), expected);

    // Stopping takes the process's rows out at once, also while held.
    model.setHeld(true);
    if (released.isEmpty()) return;
    const quint32 pid = released.first().section(':', 0, 0).toUInt();
    model.drop(pid);
    for (const auto& row : model.rows()) QVERIFY(row.server.pid != pid);
    // The last process stopped while held: no line below the new last row.
    model.setServers(list({"7:3000", "8:4000", "9:5173"}, 60));
    model.setHeld(false);
    model.setHeld(true);
    model.drop(9);
    QCOMPARE(model.rows().size(), 2);
    QVERIFY(model.rows()[0].divider);
    QVERIFY(!model.rows()[1].divider);
  }

  // Show in Files asks for nothing without an existing folder.
  void showInFilesNeedsAFolder() {
    routes_support::clearLog("VESH_TEST_OPEN_LOG");
    routes_support::clearLog("VESH_TEST_REVEAL_LOG");
    const QString file = QDir::homePath() + "/notes.txt";
    QFile(file).open(QIODevice::WriteOnly);
    QVERIFY(!vesh::kit::showServerFolder(QString()));
    QVERIFY(!vesh::kit::showServerFolder(QDir::homePath() + "/gone"));
    QVERIFY(!vesh::kit::showServerFolder(file));
    QDir().mkpath(QDir::homePath() + "/site");
    QVERIFY(vesh::kit::showServerFolder(QDir::homePath() + "/site"));
    // Calls on one bus connection arrive in order: none came before this one.
    QTRY_COMPARE_WITH_TIMEOUT(routes_support::reveals().size(), 1, kWait);
    QCOMPARE(routes_support::reveals()[0]["method"].toString(), QString("ShowFolders"));
    QCOMPARE(QUrl(routes_support::reveals()[0]["uris"].toArray()[0].toString()).toLocalFile(),
             QDir::homePath() + "/site");
    QVERIFY(routes_support::openedLines().isEmpty());
  }
};

QTEST_MAIN(ServerRowsTest)
#include "server_rows_test.moc"
