// The servers and routes pages: a real python http.server in $HOME/proj-PID
// (the name led by a zero-width space) shows as its folder's card, the hidden
// character drawn as a marker, and stays gone once stopped; the refresh runs while the
// page is shown and once more when it goes; folders open only when they are
// folders; route tiles check their paths, open folders, reveal files and
// ignore missing ones.
#include "app/dashboard/workspace/servers_page.h"
#include "support.h"
#include "tests/app/process_end.h"

#include <QCursor>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>

#include <algorithm>

using namespace vesh::app;

namespace {

QString python() { return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

QQuickItem* cardTitled(support::Page& page, const QString& title) {
  for (auto* card : page.all("serverCard"))
    if (support::inside(card, "serverTitle")->property("text").toString() == title) return card;
  return nullptr;
}

// What the store listed and the page drew, for a card that did not come.
QString whyNoCard(AppModel& model, support::Page& page, QProcess& server, int listings) {
  QStringList lines{QStringLiteral("%1 listings, one running: %2; the server %3 (pid %4) said: %5")
                        .arg(listings)
                        .arg(model.servers().isRefreshing())
                        .arg(server.state() == QProcess::Running ? "runs" : "has ended")
                        .arg(server.processId())
                        .arg(QString::fromLocal8Bit(server.readAllStandardError()).trimmed())};
  for (const DevServer& s : model.servers().servers())
    lines << QStringLiteral("listed: pid %1 port %2 %3 in '%4': %5").arg(s.pid).arg(s.port).arg(s.process, s.cwd, s.command);
  if (auto* rows = page.root()->findChild<QObject*>("serverRows"))
    lines << QStringLiteral("rows: %1, held: %2").arg(rows->property("count").toInt()).arg(rows->property("held").toBool());
  for (auto* card : page.all("serverCard"))
    if (auto* title = support::inside(card, "serverTitle")) lines << "card: " + title->property("text").toString();
  return lines.join('\n');
}

// As the file manager is handed it.
QString fileUrl(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

}  // namespace

class WorkspaceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { vesh::dashboard::ServersRefresher::setDefaultInterval(300); }

  void aRealServerComesAndGoes() {
    Preferences preferences;
    AppModel model(preferences, false);
    int listings = 0;
    model.servers().setStopSettle(std::chrono::milliseconds(50));
    model.servers().setClock([&] { return QDateTime::fromMSecsSinceEpoch(++listings); });

    // Other tests may run servers at the same time: a name of this run's own.
    const QString name = QStringLiteral("\u200Bproj-%1").arg(QCoreApplication::applicationPid());
    const QString folder = QDir::homePath() + "/" + name;
    const QString marked = QStringLiteral("⟨U+200B⟩proj-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(QDir().mkpath(folder));
    const int port = freePort();
    QProcess server;
    server.setWorkingDirectory(folder);
    server.start(python(), {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1"});
    QVERIFY(server.waitForStarted(60'000));

    // The pointer rests off the page. The offscreen screen's starts inside
    // the window, on the first card's corner, where it holds the cards: a
    // server that began listening after the stand-in's card was drawn would
    // wait for the pointer to leave.
    QCursor::setPos(-100, -100);
    auto page = std::make_unique<support::Page>(model, "ServersPage");
    QTRY_VERIFY2_WITH_TIMEOUT(cardTitled(*page, marked), qPrintable(whyNoCard(model, *page, server, listings)), 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(listings >= 2, 60'000);  // on coming on screen, then on the timer
    // A listing that only moves the uptime keeps the card (hover and a click
    // in progress stay on it).
    auto uptimeOf = [&] {
      auto* card = cardTitled(*page, marked);
      return card ? card->property("server").value<DevServer>().uptimeSeconds : 0;
    };
    const QPointer<QQuickItem> card = cardTitled(*page, marked);
    const quint64 firstUptime = uptimeOf();
    QTRY_VERIFY_WITH_TIMEOUT(uptimeOf() > firstUptime, 60'000);
    QCOMPARE(cardTitled(*page, marked), card.data());

    auto part = [&](const char* item) { return support::inside(cardTitled(*page, marked), item); };
    auto text = [&](const char* item) { return part(item) ? part(item)->property("text").toString() : QString(); };
    QTRY_COMPARE_WITH_TIMEOUT(text("serverPort"), ":" + QString::number(port), 60'000);
    QTRY_COMPARE_WITH_TIMEOUT(text("serverFolder"), "~/" + marked, 60'000);

    const qsizetype opened = support::opened().size();
    QTRY_VERIFY_WITH_TIMEOUT(part("folderButton"), 60'000);
    QVERIFY(page->click(part("folderButton")));
    QTRY_COMPARE_WITH_TIMEOUT(support::opened().mid(opened), QStringList{fileUrl(folder)}, 60'000);

    QTRY_VERIFY_WITH_TIMEOUT(part("stopButton"), 60'000);
    QVERIFY(page->click(part("stopButton")));
    // The card goes as soon as the page takes the click; a slow machine may
    // draw a frame or two first.
    QTRY_VERIFY_WITH_TIMEOUT(!cardTitled(*page, marked), 60'000);
    QVERIFY(processEnded(server, 60'000));
    const int after = listings;
    QTRY_VERIFY_WITH_TIMEOUT(listings >= after + 3, 60'000);
    QVERIFY(!cardTitled(*page, marked));
    // The pointer now rests on the cards, where a returning row would wait
    // unseen: the store's list says it stayed gone.
    QVERIFY(std::ranges::none_of(model.servers().servers(), [&](const DevServer& s) { return s.port == port; }));

    // Leaving lists once more, then never again.
    QTRY_VERIFY_WITH_TIMEOUT(!model.servers().isRefreshing(), 60'000);
    const int shown = listings;
    page->close();
    QTRY_COMPARE_WITH_TIMEOUT(listings, shown + 1, 60'000);
    QTest::qWait(1500);  // five intervals of the page's timer
    QCOMPARE(listings, shown + 1);
  }

  void folderOpensOnlyAnExistingDirectory_data() {
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<bool>("opens");
    QTest::newRow("folder") << QDir::homePath() + "/site" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("missing") << QDir::homePath() + "/gone" << false;
    QTest::newRow("a file") << QDir::homePath() + "/site/index.html" << false;
    QTest::newRow("relative") << "site" << false;
    QTest::newRow("deleted folder as /proc shows it") << QDir::homePath() + "/site (deleted)" << false;
  }

  void folderOpensOnlyAnExistingDirectory() {
    QFETCH(QString, cwd);
    QFETCH(bool, opens);
    QDir().mkpath(QDir::homePath() + "/site");
    QFile page(QDir::homePath() + "/site/index.html");
    QVERIFY(page.open(QIODevice::WriteOnly));
    QDir::setCurrent(QDir::homePath());
    const qsizetype before = support::opened().size();
    QCOMPARE(vesh::dashboard::openServerFolder(cwd), opens);
    if (opens) QTRY_COMPARE_WITH_TIMEOUT(support::opened().mid(before), QStringList{fileUrl(cwd)}, 60'000);
  }

  void routeTiles() {
    const QString home = QDir::homePath();
    QVERIFY(QDir().mkpath(home + "/.claude/skills"));
    {
      QFile settings(home + "/.claude/settings.json");
      QVERIFY(settings.open(QIODevice::WriteOnly));
    }
    Preferences preferences;
    AppModel model(preferences, false);
    auto page = std::make_unique<support::Page>(model, "RoutesPage");
    auto tile = [&](const QString& path) { return page->find("route-" + path); };
    auto pathText = [&](const QString& path) {
      return support::inside(tile(path), "routePath")->property("text").toString();
    };
    QStringList agents;
    for (const char* id : {"Claude", "Codex", "Gemini", "Cursor", "OpenCode"})
      if (page->find(QStringLiteral("agent-") + id)) agents << id;
    QCOMPARE(agents.size(), 5);
    QCOMPARE(pathText("~/.claude/skills"), QStringLiteral("~/.claude/skills"));
    QCOMPARE(pathText("~/.claude/settings.json"), QStringLiteral("~/.claude/settings.json"));
    QCOMPARE(pathText("~/.codex/skills"), QStringLiteral("Not created"));
    QCOMPARE(pathText("~/.gemini"), QStringLiteral("Not created"));
    // Six slots in every row: Gemini's three tiles are as wide as Claude's six.
    QCOMPARE(tile("~/.gemini")->width(), tile("~/.claude/skills")->width());

    const qsizetype opened = support::opened().size();
    const qsizetype revealed = support::reveals().size();
    QVERIFY(page->click(tile("~/.codex/skills")));  // missing: nothing
    QVERIFY(page->click(tile("~/.claude/skills")));
    QTRY_COMPARE_WITH_TIMEOUT(support::opened().mid(opened), QStringList{fileUrl(home + "/.claude/skills")}, 60'000);
    QVERIFY(page->click(tile("~/.claude/settings.json")));
    QTRY_COMPARE_WITH_TIMEOUT(support::reveals().size(), revealed + 1, 60'000);
    QCOMPARE(support::reveals().last()["uris"].toArray().first().toString(), fileUrl(home + "/.claude/settings.json"));
    QCOMPARE(support::opened().size(), opened + 1);

    // Made while away: the next showing checks again.
    QVERIFY(QDir().mkpath(home + "/.gemini"));
    page = std::make_unique<support::Page>(model, "RoutesPage");
    QCOMPARE(pathText("~/.gemini"), QStringLiteral("~/.gemini"));
  }
};

QTEST_MAIN(WorkspaceTest)
#include "workspace_test.moc"
