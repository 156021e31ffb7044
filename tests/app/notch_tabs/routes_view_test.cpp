// The routes tab on screen in a HOME that holds only some of the agents'
// locations: the open card, dimmed missing tiles, toggling, and opening
// through the recording xdg-open and file manager of the test desktop.
#include "../routes/support.h"
#include "app/notch/route_cards.h"
#include "support.h"

#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <filesystem>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace notch_tabs;
using namespace routes_support;

namespace {

QString home(const QString& path) { return QDir::homePath() + path; }

void makeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}

QList<QQuickItem*> cards(QQuickItem* root) { return visibleItems(root, "routeCard"); }

QStringList tileNames(QQuickItem* root) { return texts(visibleItems(root, "tileName")); }

QQuickItem* tile(QQuickItem* root, const QString& name) {
  for (QQuickItem* t : visibleItems(root, "routeTile"))
    if (texts(visibleItems(t, "tileName")) == QStringList{name}) return t;
  return nullptr;
}

QQuickItem* header(QQuickItem* root, const QString& agent) {
  for (QQuickItem* card : cards(root))
    if (texts(visibleItems(card, "agentName")) == QStringList{agent}) return visibleItems(card, "cardHeader").value(0);
  return nullptr;
}

}  // namespace

class RoutesViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QDir().mkpath(home("/.claude/skills"));
    makeFile(home("/.claude/CLAUDE.md"));
    makeFile(home("/.codex/config.toml"));
  }

  void someLocationsExist() {
    Tab tab;
    QQuickItem* root = tab.show("import Vesh.Notch\nNotchRoutes { width: 572 }");
    QVERIFY(root);
    QCOMPARE(cards(root).size(), 5);
    QStringList agents;
    for (QQuickItem* card : cards(root)) agents += texts(visibleItems(card, "agentName"));
    QCOMPARE(agents, (QStringList{"Claude", "Codex", "Gemini", "Cursor", "OpenCode"}));

    // Claude's card is open at start, with its six locations.
    QCOMPARE(tileNames(root), (QStringList{"Skills", "Agents", "Commands", "Rules", "Plugins", "Config"}));
    QList<bool> there;
    QList<double> folderOpacity;
    for (QQuickItem* t : visibleItems(root, "routeTile")) {
      there.append(t->property("exists").toBool());
      folderOpacity.append(visibleItems(t, "folder").value(0)->opacity());
    }
    QCOMPARE(there, (QList<bool>{true, false, false, true, false, false}));
    QCOMPARE(folderOpacity, (QList<double>{1, 0.35, 0.35, 1, 0.35, 0.35}));
    // The tooltip is the path as written, also on a missing tile.
    QCOMPARE(tile(root, "Agents")->findChild<QObject*>("tileTip")->property("text").toString(),
             QString("~/.claude/agents"));

    // A missing tile ignores the click; a folder opens, a file is shown.
    clearLog("VESH_TEST_OPEN_LOG");
    clearLog("VESH_TEST_REVEAL_LOG");
    tab.click(tile(root, "Agents"));
    tab.click(tile(root, "Skills"));
    QTRY_COMPARE_WITH_TIMEOUT(openedPaths(), QStringList{home("/.claude/skills")}, kWait);
    tab.click(tile(root, "Rules"));
    QTRY_COMPARE_WITH_TIMEOUT(reveals().size(), 1, kWait);
    QCOMPARE(QUrl(reveals()[0]["uris"].toArray()[0].toString()).toLocalFile(), home("/.claude/CLAUDE.md"));
    QCOMPARE(openedPaths(), QStringList{home("/.claude/skills")});

    // Looked up again at each drawing: a folder made meanwhile is there once
    // the card is drawn again (closed and opened).
    QDir().mkpath(home("/.claude/agents"));
    tab.click(header(root, "Claude"));
    QVERIFY(visibleItems(root, "routeTile").isEmpty());
    QCOMPARE(root->property("openAgent").toString(), QString());
    tab.click(header(root, "Claude"));
    QCOMPARE(root->property("openAgent").toString(), QString("Claude"));
    QVERIFY(tile(root, "Agents")->property("exists").toBool());

    // Another agent's header opens it and closes Claude's.
    tab.click(header(root, "Codex"));
    QCOMPARE(root->property("openAgent").toString(), QString("Codex"));
    QCOMPARE(tileNames(root), (QStringList{"Skills", "Prompts", "Rules", "Plugins", "Sessions", "Config"}));
    QVERIFY(tile(root, "Config")->property("exists").toBool());
    QVERIFY(!tile(root, "Skills")->property("exists").toBool());
    QCOMPARE(std::ranges::count_if(cards(root), [](QQuickItem* c) { return c->property("expanded").toBool(); }), 1);
    QVERIFY(std::filesystem::remove_all(home("/.claude/agents").toStdString()) > 0);
  }

  void toggling_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("after");
    QTest::newRow("the open card closes") << "Claude" << "Claude" << "";
    QTest::newRow("another card opens") << "Claude" << "Codex" << "Codex";
    QTest::newRow("from none") << "" << "Gemini" << "Gemini";
  }

  void toggling() {
    QFETCH(QString, open);
    QFETCH(QString, clicked);
    QFETCH(QString, after);
    QCOMPARE(vesh::notch::toggledAgent(open, clicked), after);
    // A second click on the same header undoes the first: the open card opens
    // again, another card closes again (and none is open).
    QCOMPARE(vesh::notch::toggledAgent(vesh::notch::toggledAgent(open, clicked), clicked),
             open == clicked ? open : QString());
  }

  void tints() {
    const auto& theme = *vesh::kit::Theme::instance();
    const auto& plum = vesh::kit::ThemePalette::of(vesh::kit::Appearance::plum);
    QCOMPARE(vesh::notch::routeTint("claude", plum), theme.claude);
    QCOMPARE(vesh::notch::routeTint("codex", plum), theme.codex);
    QCOMPARE(vesh::notch::routeTint("gemini", plum), theme.gemini);
    QCOMPARE(vesh::notch::routeTint("cursor", plum).rgb(), QColor(153, 153, 153).rgb());
    QCOMPARE(vesh::notch::routeTint("opencode", plum).rgb(), QColor(153, 153, 153).rgb());
    QCOMPARE(vesh::notch::routeTint("other", plum), plum.ink2);
  }

  // A link to nothing is no location to open.
  void danglingLinkIsMissing() {
    QVERIFY(QFile::link(home("/nowhere"), home("/.gemini")));
    QVERIFY(!vesh::notch::routeExists("~/.gemini"));
    QVERIFY(vesh::notch::routeExists("~/.claude/skills"));
    QVERIFY(!vesh::notch::routeExists("~/.claude/skills-gone"));
    QFile::remove(home("/.gemini"));
  }
};

QTEST_MAIN(RoutesViewTest)
#include "routes_view_test.moc"
