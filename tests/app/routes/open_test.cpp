// Opening the agents' configuration locations: folders through xdg-open,
// files shown in the recording file manager of desktop.sh.
#include "app/kit/brands.h"
#include "app/kit/symbols.h"
#include "app/model/agent_routes.h"
#include "app/platform/file_manager.h"
#include "support.h"

#include <QFile>
#include <QJSEngine>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using vesh::app::AgentRoutes;
using namespace routes_support;

namespace {

// One limit in milliseconds for every waiting check, since both fakes answer from other processes.
constexpr int kWait = 60'000;

// Helpers stop the whole run with qFatal, since a missing fixture would make any later result
// meaningless.
void makeFolder(const QString& path) {
  if (!QDir().mkpath(path)) qFatal("cannot make %s", qPrintable(path));
}

// Parent folders are made first; the file gets two bytes and is closed when it leaves scope.
void makeFile(const QString& path) {
  makeFolder(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write("x\n");
}

// The target need not exist, which the dangling-link case relies on.
void makeLink(const QString& target, const QString& link) {
  makeFolder(QFileInfo(link).absolutePath());
  if (!QFile::link(target, link)) qFatal("cannot link %s", qPrintable(link));
}

// Each recorded reveal becomes "method path startup:id"; a call with other than exactly one URI
// yields an empty path, so it matches no expected line.
QStringList revealedPaths() {
  QStringList paths;
  for (const QJsonObject& call : reveals()) {
    const QJsonArray uris = call["uris"].toArray();
    const QString uri = uris.size() == 1 ? uris[0].toString() : QString();
    // Strict parsing turns a badly encoded URI into an empty path instead of a repaired one, so an
    // encoding slip shows in the comparison.
    paths.append(call["method"].toString() + ' ' + QUrl(uri, QUrl::StrictMode).toLocalFile() +
                 " startup:" + call["startup_id"].toString());
  }
  return paths;
}

}  // namespace

// Each case runs with HOME pointed at its own temporary folder and with both fakes' logs emptied,
// so "~" and the recorded calls are the case's own.
class OpenTest : public QObject {
  Q_OBJECT

  QString realHome_ = qEnvironmentVariable("HOME");

  // A fresh home folder for each case, so "~" is this one.
  std::unique_ptr<QTemporaryDir> home_;
  // Valid only between init() and the next init().
  QString home() const { return home_->path(); }

  // Both fakes have received everything sent before: a marker file revealed
  // and a marker folder opened after the case's own call come in behind it.
  void drain() {
    // The markers lie under the case's own home, so no earlier case's marker can satisfy these
    // waits.
    makeFile(home() + "/marker/revealed.txt");
    AgentRoutes::open(home() + "/marker/revealed.txt");
    AgentRoutes::open(home() + "/marker");
    // A reveal from this code carries an empty startup id, which is why the expected line ends
    // with "startup:".
    QTRY_VERIFY_WITH_TIMEOUT(revealedPaths().contains("ShowItems " + home() + "/marker/revealed.txt startup:"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(openedPaths().contains(home() + "/marker"), kWait);
  }
  // Drops the markers' entries so the comparisons see only the case's own calls.
  QStringList withoutMarkers(QStringList list) {
    list.removeAll("ShowItems " + home() + "/marker/revealed.txt startup:");
    list.removeAll(home() + "/marker");
    return list;
  }

 private slots:
  void init() {
    // The XXXXXX is filled in uniquely, and the folder lies under VESH_TEST_DIR.
    home_ = std::make_unique<QTemporaryDir>(qEnvironmentVariable("VESH_TEST_DIR") + "/homeXXXXXX");
    QVERIFY(home_->isValid());
    // Setting HOME is what makes "~" expand to this folder in the code under test.
    qputenv("HOME", QFile::encodeName(home()));
    clearLog("VESH_TEST_OPEN_LOG");
    clearLog("VESH_TEST_REVEAL_LOG");
  }
  // HOME goes back so nothing after the case sees the removed folder.
  void cleanup() { qputenv("HOME", QFile::encodeName(realHome_)); }

  // The views draw each route's symbol and brand from the kit: each must be
  // one the kit knows, and each path a distinct place under the home folder.
  void routesFitTheKit() {
    QStringList brands;
    for (const AgentRoutes& agent : AgentRoutes::all()) {
      brands.append(agent.brand);
      const auto brand = vesh::kit::brandFromRawValue(agent.brand);
      // The brand's raw value must name a kit brand, and the agent's id must be that brand's
      // display name.
      QVERIFY2(brand, qPrintable(agent.brand));
      QCOMPARE(agent.id(), vesh::kit::brandDisplayName(*brand));
      QSet<QString> paths;
      for (const auto& route : agent.routes) {
        QVERIFY2(vesh::kit::symbolIcon(route.symbol), qPrintable(route.symbol));
        // Paths start with "~/" and are unique within one agent.
        QVERIFY2(route.path.startsWith("~/"), qPrintable(route.path));
        QVERIFY2(!paths.contains(route.path), qPrintable(route.path));
        paths.insert(route.path);
        QVERIFY(!route.name.isEmpty());
      }
    }
    // Five agents in this fixed order; routesReachScript relies on index 3 being cursor.
    QCOMPARE(brands, QStringList({"claude", "codex", "gemini", "cursor", "opencode"}));
    // An agent whose brand the kit does not know gets the id "Agent".
    const AgentRoutes other{"other", {}};
    QCOMPARE(other.id(), QString("Agent"));
  }

  // What QML reads and calls: the agents, their routes, each route's fields,
  // and a route opened from script.
  void routesReachScript() {
    makeFolder(home() + "/.cursor/rules");
    QJSEngine engine;
    // allValues() is turned into script values, the form QML reads.
    engine.globalObject().setProperty("agents", engine.toScriptValue(AgentRoutes::allValues()));
    const QJSValue read = engine.evaluate(
        "[agents.length, agents[3].id, agents[3].brand, agents[3].routes.length,"
        " agents[3].routes[2].name, agents[3].routes[2].symbol, agents[3].routes[2].path].join('|')");
    // Cursor's third route is read field by field.
    QCOMPARE(read.toString(), QString("5|Cursor|cursor|3|MCP|server.rack|~/.cursor/mcp.json"));
    // open() must be callable from script; its first route opens the rules folder made above.
    const QJSValue opened = engine.evaluate("agents[3].routes[0].open()");
    QVERIFY2(!opened.isError(), qPrintable(opened.toString()));
    QTRY_COMPARE_WITH_TIMEOUT(openedPaths(), QStringList{home() + "/.cursor/rules"}, kWait);
  }

  // A folder shown as itself: the file manager is asked for the folder, not
  // its parent.
  void showsAFolderItself() {
    // A space and a '#' in the name must reach the file manager intact.
    const QString folder = home() + "/proj #1/web app";
    makeFolder(folder);
    vesh::platform::showFolder(folder);
    drain();
    // A folder is asked for with ShowFolders, unlike files, which go with ShowItems.
    QCOMPARE(withoutMarkers(revealedPaths()), QStringList{"ShowFolders " + folder + " startup:"});
    QCOMPARE(withoutMarkers(openedPaths()), QStringList());
  }

  void expandsTheHomeFolder_data() {
    QTest::addColumn<QString>("path");
    // The HOME placeholder is replaced with the case's home before comparing.
    QTest::addColumn<QString>("expanded");  // "HOME" stands for the home folder
    QTest::newRow("home alone") << "~"
                                << "HOME";
    QTest::newRow("home slash") << "~/"
                                << "HOME/";
    QTest::newRow("under home") << "~/.cursor/mcp.json"
                                << "HOME/.cursor/mcp.json";
    QTest::newRow("spaces kept") << "~/a b/c"
                                 << "HOME/a b/c";
    // Only a leading "~" alone or followed by "/" expands; "~root", "~~" and a tilde further in
    // stay as written, and empty stays empty.
    QTest::newRow("another user's home stays") << "~root/x"
                                               << "~root/x";
    QTest::newRow("two tildes stay") << "~~/x"
                                     << "~~/x";
    QTest::newRow("tilde inside stays") << "/srv/~/x"
                                        << "/srv/~/x";
    QTest::newRow("absolute") << "/etc/hosts"
                              << "/etc/hosts";
    QTest::newRow("empty") << ""
                           << "";
  }
  void expandsTheHomeFolder() {
    QFETCH(QString, path);
    QFETCH(QString, expanded);
    expanded.replace("HOME", home());
    QCOMPARE(AgentRoutes::expandedPath(path), expanded);
  }

  // What is at the path decides: a folder opens, a file is shown in its
  // folder, nothing there does nothing.
  void opens_data() {
    // The kinds are folder, file, dangling link, linked folder and none.
    QTest::addColumn<QString>("kind");  // what is made at `made` (under HOME)
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("opened");    // under HOME
    QTest::addColumn<QStringList>("revealed");  // under HOME
    const QStringList none;
    QTest::newRow("folder opens") << "folder"
                                  << ".cursor/rules"
                                  << "~/.cursor/rules" << QStringList{".cursor/rules"} << none;
    QTest::newRow("file is revealed") << "file"
                                      << ".cursor/rules"
                                      << "~/.cursor/rules" << none << QStringList{".cursor/rules"};
    QTest::newRow("missing does nothing") << "none"
                                          << ""
                                          << "~/.cursor/rules" << none << none;
    // A path running through a regular file as if it were a folder does nothing.
    QTest::newRow("missing under a file does nothing") << "file"
                                                       << ".codex"
                                                       << "~/.codex/config.toml" << none << none;
    // A link whose target is gone counts as nothing there.
    QTest::newRow("dangling link does nothing") << "dangling"
                                                << ".claude/CLAUDE.md"
                                                << "~/.claude/CLAUDE.md" << none << none;
    // A link to a folder opens through the link's own path, not its target.
    QTest::newRow("linked folder opens") << "linkedFolder"
                                         << ".config/opencode"
                                         << "~/.config/opencode" << QStringList{".config/opencode"} << none;
    // With nothing made, "~" still opens the home folder; the empty entry stands for home itself.
    QTest::newRow("home itself") << "none"
                                 << ""
                                 << "~" << QStringList{""} << none;
    // HOME is replaced at the start of the case, so this is an absolute path without a tilde.
    QTest::newRow("path without tilde") << "file"
                                        << "x/settings.json"
                                        << "HOME/x/settings.json" << none << QStringList{"x/settings.json"};
  }
  void opens() {
    QFETCH(QString, kind);
    QFETCH(QString, made);
    QFETCH(QString, path);
    QFETCH(QStringList, opened);
    QFETCH(QStringList, revealed);
    const QString target = home() + '/' + made;
    if (kind == "folder") makeFolder(target);
    if (kind == "file") makeFile(target);
    if (kind == "dangling") makeLink(home() + "/gone", target);
    if (kind == "linkedFolder") {
      makeFolder(home() + "/elsewhere");
      makeLink(home() + "/elsewhere", target);
    }
    // Turns relative names into full paths with a prefix, e.g. ".cursor/rules" becomes
    // home()+"/.cursor/rules" and "" becomes home() itself.
    auto underHome = [this](QStringList list, const QString& prefix) {
      for (QString& p : list) p = prefix + (p.isEmpty() ? home() : home() + '/' + p);
      return list;
    };
    path.replace("HOME", home());

    AgentRoutes::open(path);
    drain();
    QCOMPARE(withoutMarkers(openedPaths()), underHome(opened, ""));
    QStringList calls = underHome(revealed, "ShowItems ");
    // Every expected reveal carries an empty startup id.
    for (QString& call : calls) call += " startup:";
    QCOMPARE(withoutMarkers(revealedPaths()), calls);
  }

  // The file manager gets a URI: spaces, '#', '%' and non-ASCII letters are
  // percent-encoded (UTF-8), so its name comes back whole.
  void revealEncodesTheName() {
    // The name mixes a space, '#', '%' and letters outside ASCII.
    const QString file = home() + "/.claude/notes #1 100% größe ✓.md";
    makeFile(file);
    AgentRoutes::open("~/.claude/notes #1 100% größe ✓.md");
    QTRY_COMPARE_WITH_TIMEOUT(reveals().size(), 1, kWait);
    const QJsonObject call = reveals().first();
    QCOMPARE(call["method"].toString(), QString("ShowItems"));
    QCOMPARE(call["startup_id"].toString(), QString());
    const QString uri = call["uris"].toArray().first().toString();
    // The expected URI percent-encodes the UTF-8 bytes, keeping '/', so a space becomes %20, '#'
    // %23 and '%' %25.
    QCOMPARE(uri, "file://" + QString::fromLatin1(file.toUtf8().toPercentEncoding("/")));
    QCOMPARE(QUrl(uri, QUrl::StrictMode).toLocalFile(), file);
    // A file is only revealed, never passed to xdg-open.
    QCOMPARE(openedLines(), QStringList());
  }

  // xdg-open gets the folder as one file URL argument, whatever its name.
  void folderNameReachesXdgOpenWhole() {
    // "$(id)" and "#x" would be mangled if the name went through a shell or were read as a URL
    // fragment.
    const QString folder = home() + "/.config/opencode/agent $(id) #x";
    makeFolder(folder);
    AgentRoutes::open("~/.config/opencode/agent $(id) #x");
    QTRY_COMPARE_WITH_TIMEOUT(openedLines().size(), 1, kWait);
    // The folder reaches xdg-open as a file URL and decodes to exactly the folder made above.
    QVERIFY2(openedLines().first().startsWith("file:///"), qPrintable(openedLines().first()));
    QCOMPARE(openedPaths(), QStringList{folder});
  }
};

QTEST_MAIN(OpenTest)
#include "open_test.moc"
