// The usage page and the board over the real usage store, scanning generated
// transcripts in the test's HOME, with live sessions from the real hook
// program: the page's figures against the engine's own report (the
// usage-report tool), the rows' live status, the board's counts, resuming in
// the recording terminal and copying an id.
#include "app/dashboard/usage/board_view.h"
#include "app/dashboard/usage/sessions_table.h"
#include "app/dashboard/usage/usage_stats_view.h"
#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "../launcher/support.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractItemModelTester>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <memory>

// Pulls in the statically linked plugins of the Kit and Usage modules, which the scene in kPages
// imports when initTestCase loads it.
Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_UsagePlugin)

using namespace vesh;
using dashboard::BoardModel;
using dashboard::SessionsTableModel;
using dashboard::UsageFigures;

namespace {

// One day in milliseconds (24 × 3600 × 1000), used to place past sessions whole days before the
// moment initTestCase starts.
constexpr qint64 kDay = 86'400'000;

// Formats in UTC with milliseconds, the form the transcripts' timestamp fields take; for example,
// 0 gives "1970-01-01T00:00:00.000Z".
QString iso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }
// One compact JSON object followed by a newline: one record of a JSON Lines transcript.
QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

// A Claude Code session in HOME: a prompt, then `responses` answers a minute
// apart, each of known token counts.
void writeSession(const QString& id, const QString& cwd, qint64 startMs, int responses) {
  // Every generated transcript goes into one projects subfolder, whatever its cwd; the folder a
  // session belongs to is carried in its first record instead.
  const QString folder = QDir::homePath() + "/.claude/projects/-generated";
  QDir().mkpath(folder);
  // The working folder is created because resume compares against QFileInfo::canonicalFilePath,
  // which is empty for a path that does not exist.
  QDir().mkpath(cwd);
  QFile file(folder + '/' + id + ".jsonl");
  // QVERIFY in this void helper marks the test failed and returns from the helper only, so the
  // caller goes on with a session that was never written.
  QVERIFY(file.open(QIODevice::WriteOnly));
  // First record: the user's prompt at startMs. It is the only record that carries sessionId and
  // cwd.
  file.write(line({{"type", "user"},
                   {"timestamp", iso(startMs)},
                   {"sessionId", id},
                   {"cwd", cwd},
                   {"message", QJsonObject{{"role", "user"}, {"content", "Work on " + id}}}}));
  // Answer n is stamped n + 1 minutes after the start. Its input grows by 10 per answer, so three
  // answers carry 1000 + 1010 + 1020 = 3030 input tokens, 1200 output, 9000 cache reads and 1500
  // cache writes.
  for (int n = 0; n < responses; ++n) {
    const QJsonObject usage{{"input_tokens", 1000 + 10 * n},
                            {"output_tokens", 400},
                            {"cache_read_input_tokens", 3000},
                            {"cache_creation_input_tokens", 500}};
    // The request and message ids include the session id and n, so no two answers anywhere share
    // an id.
    file.write(line({{"type", "assistant"},
                     {"timestamp", iso(startMs + (n + 1) * 60000)},
                     {"requestId", QStringLiteral("req_%1_%2").arg(id).arg(n)},
                     {"message", QJsonObject{{"id", QStringLiteral("msg_%1_%2").arg(id).arg(n)},
                                             {"role", "assistant"},
                                             {"model", "claude-sonnet-4-5"},
                                             {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Done."}}}},
                                             {"usage", usage}}}}));
  }
}

// The real hook program with one payload; it may wait for an answer, so it
// is left running.
std::unique_ptr<QProcess> hook(const QJsonObject& payload) {
  // The hook is not waited for. Its stdin is closed after the payload so it sees the end of input,
  // and the caller keeps it alive for as long as the session should stay live.
  auto process = std::make_unique<QProcess>();
  process->start(QStringLiteral(VESH_BIN_DIR "/veshagent-hook"), {QStringLiteral("claude-code")});
  process->write(QJsonDocument(payload).toJson(QJsonDocument::Compact));
  process->closeWriteChannel();
  return process;
}

// Runs the engine's usage-report tool over this HOME. A tool that has not finished within a minute
// yields an empty object, so the caller's check for 180 days fails instead of hanging.
QJsonObject engineReport() {
  QProcess tool;
  tool.start(QStringLiteral(USAGE_REPORT), {"--home", QDir::homePath()});
  if (!tool.waitForFinished(60000)) return {};
  return QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
}

// Both pages in one scroll view, as the dashboard shows them.
const char* const kPages = R"(
      import QtQuick
      import Vesh.Usage
      Window {
        width: 1300; height: 2400; visible: true
        Flickable {
          anchors.fill: parent
          contentHeight: column.height
          Column {
            id: column
            spacing: 20
            UsagePage { objectName: "usagePage"; width: 1240 }
            BoardPage { width: 1240 }
          }
        }
      })";

// Items in the visual tree (delegates are not QObject children of their view).
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
  // Depth-first: an item is listed before its own descendants, and a null root gives an empty
  // list.
  QList<QQuickItem*> found;
  if (!root) return found;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) found << child;
    found << itemsNamed(child, name);
  }
  return found;
}

// Relative tolerance of 1e-9 of b, and absolute 1e-9 when |b| < 1; for b = 250, values within
// 2.5e-7 pass.
bool near(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

}  // namespace

// The slots share one model, scene and set of transcripts, and Qt Test runs them in declaration
// order. Later slots rely on earlier ones: the hooks started in liveSessionsJoinTheirRows keep
// needs-you and waiting live for the board checks.
class PagesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<app::Preferences> preferences_;
  // Declared after preferences_, so it is destroyed first; cleanupTestCase resets it explicitly
  // anyway.
  std::unique_ptr<app::AppModel> model_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  // The hook processes stay running here so their sessions stay live until cleanupTestCase kills
  // them.
  std::vector<std::unique_ptr<QProcess>> hooks_;
  // The folder whose name holds a quote and shell text; resumeRunsTheAgentInItsFolder checks that
  // nothing in it was run.
  QString oddFolder_;

  // Searches only the first root's QObject children, and returns null for a missing name, which
  // the callers dereference.
  QObject* find(const char* name) const {
    return engine_->rootObjects().first()->findChild<QObject*>(QString::fromLatin1(name));
  }
  UsageFigures* figures() const { return find("usagePage")->property("figures").value<UsageFigures*>(); }
  // The table view exposes its model as a property; the model is reached through the view, not
  // stored.
  SessionsTableModel* table() const {
    return find("usagePage")->property("sessionsTable").value<QObject*>()->property("model").value<SessionsTableModel*>();
  }
  BoardModel* board() const { return find("BoardPage")->property("board").value<BoardModel*>(); }
  // Linear scan over IdRole. It returns -1 when the id has no row, which the status lambda turns
  // into an invalid QVariant.
  int rowOf(const QString& id) const {
    for (int row = 0; row < table()->rowCount(); ++row)
      if (table()->data(table()->index(row), SessionsTableModel::IdRole).toString() == id) return row;
    return -1;
  }

 private slots:
  void initTestCase() {
    // Must come before the model exists, so that the terminal and agent that resume launches are
    // the recording fakes.
    launcher_test::putFakesFirstOnPath();
    // Every session is offset from this one instant. The loop makes 59 past sessions, from
    // past-177 down to past-003, with 1 + day % 5 answers each; day 177 gets 3 answers.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A session every third day over the report's 180 days, then three of
    // the last hours and one in a folder whose name reads as shell code.
    for (int day = 177; day >= 3; day -= 3)
      writeSession(QStringLiteral("past-%1").arg(day, 3, 10, QLatin1Char('0')), QDir::homePath() + "/code/past",
                   now - day * kDay, 1 + day % 5);
    // If this path were pasted unquoted into shell code, it would create $HOME/pwned.
    oddFolder_ = QDir::homePath() + "/code/x'; touch $HOME/pwned; '";
    // Sessions five, three and two hours old; needs-you and waiting are later made live by hooks
    // with the same ids.
    writeSession("odd-folder", oddFolder_, now - 5 * 3600000, 2);
    writeSession("needs-you", QDir::homePath() + "/code/api", now - 3 * 3600000, 3);
    writeSession("waiting", QDir::homePath() + "/code/web", now - 2 * 3600000, 2);
    // A folder whose name starts with a character that shows nothing.
    writeSession("finished", QDir::homePath() + "/code/\u200Bdocs", now - 3600000, 4);

    // Written to the settings file before Preferences is constructed, so the model starts muted.
    QSettings(vesh::app::Preferences::settingsPath(), QSettings::IniFormat).setValue("muted", true);
    preferences_ = std::make_unique<app::Preferences>();
    model_ = std::make_unique<app::AppModel>(*preferences_, true);
    engine_ = std::make_unique<QQmlApplicationEngine>();
    // Lets modules embedded in the application's resources resolve the imports of kPages.
    engine_->addImportPath(QStringLiteral("qrc:/"));
    kit::registerProviders(*engine_);
    app::registerQmlTypes(*model_);
    engine_->loadData(kPages);
    // An empty root list means the scene failed to load; the wait below then ensures every slot
    // starts with a report in place.
    QVERIFY(!engine_->rootObjects().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(model_->usage().report().has_value(), 60000);
  }

  // Every figure of the page equals the engine's report for the same HOME.
  void figuresEqualTheEnginesReport();

  // A scan that finds the same figures changes nothing on either page: no
  // row or card is made again.
  void sameFiguresChangeNothing();

  // Hook sessions with the transcripts' ids: the rows' status and spend
  // colour, and the board's columns.
  void liveSessionsJoinTheirRows();

  // "Resume in Terminal" hands the terminal the agent's command, in the
  // record's folder, whatever that folder is called.
  void resumeRunsTheAgentInItsFolder();

  // The clipboard holds exactly the row's id afterwards, and nothing else.
  void copyPutsExactlyTheId();
  // The round badge of a row starts as the row's own name does.
  void initialsFollowTheShownName();

  // A column's list model reaches any new order of cards by moves, inserts,
  // removes and updates, telling each change to its views consistently.
  void boardColumnFollowsItsCards_data();
  void boardColumnFollowsItsCards();

  // The board's cards stay made across refreshes: the same figures touch
  // nothing; a session's new figures update its card where it is.
  void boardCardsStayAcrossRefreshes();

  // The scene goes before the model it binds to, then the model; the hooks are killed last.
  void cleanupTestCase() {
    engine_.reset();
    model_.reset();
    for (auto& h : hooks_) h->kill();
  }
};

void PagesTest::sameFiguresChangeNothing() {
  QSignalSpy resets(table(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(table(), &QAbstractItemModel::dataChanged);
  QSignalSpy moves(table(), &QAbstractItemModel::rowsMoved);
  QSignalSpy cards(board(), &BoardModel::changed);
  QSignalSpy reports(&model_->usage(), &app::UsageStore::reportChanged);
  const auto before = model_->usage().report()->generated_ms;
  // If the rescan replaced the report, its generated_ms would differ from before, and the
  // comparison below would catch it.
  QTest::qWait(5);  // a later scan is stamped with a later time
  model_->usage().refresh();
  QTRY_VERIFY_WITH_TIMEOUT(!model_->usage().isLoading(), 60000);
  // Lets queued signals from the finished scan arrive before they are counted.
  QTest::qWait(100);
  QCOMPARE(reports.count(), 0);
  QCOMPARE(model_->usage().report()->generated_ms, before);
  QCOMPARE(resets.count(), 0);
  QCOMPARE(changes.count(), 0);
  QCOMPARE(moves.count(), 0);
  QCOMPARE(cards.count(), 0);
}

void PagesTest::figuresEqualTheEnginesReport() {
  const QJsonObject report = engineReport();
  const QJsonArray days = report["days"].toArray();
  // The loop's span: 180 days, ordered oldest first, so sums(90) covers the most recent 90.
  QCOMPARE(days.size(), 180);
  // Sums from index `from` to the last day. The peak uses a strict comparison, so on a tie the
  // earliest day in the span keeps the peak. The rate is cache reads divided by prompt tokens.
  const auto sums = [&](int from) {
    double cost = 0, read = 0, prompt = 0, tokens = 0, peak = -1;
    QString peakDay;
    for (int i = from; i < days.size(); ++i) {
      const QJsonObject d = days[i].toObject();
      cost += d["cost_usd"].toDouble();
      read += d["cache_read_tokens"].toDouble();
      prompt += d["prompt_tokens"].toDouble();
      tokens += d["claude_tokens"].toDouble() + d["codex_tokens"].toDouble();
      if (d["cost_usd"].toDouble() > peak) {
        peak = d["cost_usd"].toDouble();
        peakDay = d["day"].toString();
      }
    }
    return std::tuple(cost, tokens, read / prompt, peak, peakDay);
  };

  UsageFigures* f = figures();
  QCOMPARE(f->stats().current.size(), std::size_t(180));
  // The default 6M range spans all 180 days, so the whole report is compared.
  auto [cost, tokens, rate, peak, peakDay] = sums(0);
  QVERIFY(cost > 0);
  QVERIFY(near(f->totalSpend(), cost));
  // Token counts are compared exactly; money and rates go through near.
  QCOMPARE(f->tokens(), tokens);
  QVERIFY(near(f->ratePercent(), rate * 100));
  QVERIFY(near(f->peakSpend(), peak));
  QCOMPARE(QString::fromStdString(f->stats().peak->day), peakDay);
  QCOMPARE(f->caption(), QStringLiteral("Compared with the previous 6M"));
  QCOMPARE(f->spendPoints().size(), 22);
  // The growth series ends at the span's total spend.
  QVERIFY(near(f->growthPoints().last().toMap()["value"].toDouble(), cost));

  // The most recent sessions, in the report's order.
  const QJsonArray sessions = report["sessions"].toArray();
  QStringList expected, shown;
  // The first eight sessions of the engine's report. There are 63 in all, so the eight always
  // exist.
  for (int i = 0; i < 8; ++i) expected << sessions[i].toObject()["id"].toString();
  for (const QVariant& v : f->recentSessions()) shown << v.value<app::SessionUsage>().id;
  QCOMPARE(shown, expected);

  // At 3M the current span is the last 90 days and the previous one is the 90 before. With cost3 =
  // 60 and a 180-day total of 100, the previous span is 40 and the change is (60 − 40) / 40 × 100
  // = 50.
  model_->setUsageRange("3M");
  QCOMPARE(f->caption(), QStringLiteral("Compared with the previous 3M"));
  auto [cost3, tokens3, rate3, peak3, peakDay3] = sums(90);
  auto [before, beforeTokens, beforeRate, beforePeak, beforeDay] = sums(0);
  QVERIFY(near(f->totalSpend(), cost3));
  QCOMPARE(f->tokens(), tokens3);
  QVERIFY(near(f->spendChange(), (cost3 - (before - cost3)) / (before - cost3) * 100));
  QVERIFY(near(f->ratePercent(), rate3 * 100));
  QVERIFY(near(f->peakSpend(), peak3));
  // The card shows whole dollars rounded with lround: 41.6 shows as "$42".
  QCOMPARE(find("totalSpendCard")->property("shownText").toString(), QStringLiteral("$%1").arg(std::lround(cost3)));
  // Puts back the default range so later slots see the 6M figures.
  model_->setUsageRange("6M");
}

void PagesTest::liveSessionsJoinTheirRows() {
  const QString home = QDir::homePath();
  // A Bash permission request; the row should show the NeedsYou pill.
  hooks_.push_back(hook({{"hook_event_name", "PermissionRequest"},
                         {"session_id", "needs-you"},
                         {"cwd", home + "/code/api"},
                         {"tool_name", "Bash"},
                         {"tool_input", QJsonObject{{"command", "make deploy"}}}}));
  // An AskUserQuestion request; the row should be marked waiting, not given the NeedsYou pill.
  hooks_.push_back(hook({{"hook_event_name", "PermissionRequest"},
                         {"session_id", "waiting"},
                         {"cwd", home + "/code/web"},
                         {"tool_name", "AskUserQuestion"},
                         {"tool_input", QJsonObject{{"questions", QJsonArray{QJsonObject{{"question", "Which one?"}}}}}}}));
  const auto status = [&](const QString& id, int role) {
    const int row = rowOf(id);
    return row < 0 ? QVariant() : table()->data(table()->index(row), role);
  };
  QTRY_COMPARE_WITH_TIMEOUT(status("needs-you", SessionsTableModel::PillStatusRole).toInt(),
                            int(app::SessionStatus::NeedsYou), 60000);
  QTRY_VERIFY_WITH_TIMEOUT(status("waiting", SessionsTableModel::WaitingRole).toBool(), 60000);
  QVERIFY(status("needs-you", SessionsTableModel::RedSpendRole).toBool());
  QVERIFY(!status("needs-you", SessionsTableModel::WaitingRole).toBool());
  QVERIFY(status("waiting", SessionsTableModel::RedSpendRole).toBool());
  // The finished session has no live hook, so its pill is -1 and its spend is not red.
  QCOMPARE(status("finished", SessionsTableModel::PillStatusRole).toInt(), -1);
  QVERIFY(!status("finished", SessionsTableModel::RedSpendRole).toBool());

  // The drawn rows say the same.
  QStringList capsules;
  // Only visible capsules count, so hidden capsules in other rows do not add entries.
  for (QQuickItem* item : itemsNamed(qobject_cast<QQuickItem*>(find("usagePage")), "waitingCapsule"))
    if (item->isVisible()) capsules << item->property("text").toString();
  QCOMPARE(capsules, QStringList{"Waiting"});

  // Both live sessions stand under "Needs you"; their records leave
  // "Done", which keeps the other recent ones.
  BoardModel* b = board();
  QTRY_COMPARE_WITH_TIMEOUT(b->needsYouCount(), 2, 60000);
  QCOMPARE(b->workingCount(), 0);
  QStringList done;
  for (const auto& item : b->board().done) done << item.id;
  // Board ids are prefixed with the agent. The other two recent sessions are live, so Done keeps
  // only these two, newest first.
  QCOMPARE(done, (QStringList{"claude-code:finished", "claude-code:odd-folder"}));
  QStringList lines;
  for (const auto& item : b->board().needsYou) lines << item.line.text;
  // Sorted so the check does not depend on which live session the engine puts first.
  lines.sort();  // in the engine's order, newest first
  QCOMPARE(lines, (QStringList{"Permission pending", "Waiting for you"}));
  QCOMPARE(find("needsYouColumn")->findChild<QObject*>("columnCount")->property("text").toString(), QStringLiteral("2"));
}

void PagesTest::resumeRunsTheAgentInItsFolder() {
  const int row = rowOf("odd-folder");
  QVERIFY(row >= 0);
  // The folder reaches the terminal as its working directory, not in the command line checked
  // below.
  QVERIFY(table()->resume(row));
  QTRY_COMPARE_WITH_TIMEOUT(launcher_test::records("terminal.log").size(), 1, 60000);
  const auto ran = launcher_test::records("terminal.log").first();
  QCOMPARE(ran.cwd, QFileInfo(oddFolder_).canonicalFilePath());
  QCOMPARE(ran.args.mid(ran.args.indexOf("-e")), (QStringList{"-e", "claude", "--resume", "odd-folder"}));
  // Waits until the fake agent has actually run before checking that no pwned file was made.
  QTRY_COMPARE_WITH_TIMEOUT(launcher_test::records("agent.log").size(), 1, 60000);
  QVERIFY(!QFile::exists(QDir::homePath() + "/pwned"));
}

void PagesTest::copyPutsExactlyTheId() {
  // Different text first, so a copy that did nothing would fail the comparison.
  QGuiApplication::clipboard()->setText("something else");
  const int row = rowOf("needs-you");
  table()->copyId(row);
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("needs-you"));
}

void PagesTest::initialsFollowTheShownName() {
  // Reassigned on each retry of the wait, since the visible row may be made only after scrolling
  // or a refresh.
  QQuickItem* row = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        for (QQuickItem* r : itemsNamed(qobject_cast<QQuickItem*>(find("usagePage")), "sessionRow"))
          if (r->isVisible() && r->property("recordId").toString() == QStringLiteral("finished")) row = r;
        return row != nullptr;
      }(),
      60000);
  const QString name = itemsNamed(row, "projectText").value(0)->property("text").toString();
  // The folder starts with U+200B, which the shown name draws as a visible marker.
  QVERIFY2(name.startsWith(QStringLiteral("⟨U+200B⟩docs")), qPrintable(name));
  // The initials come from the shown name, so the badge starts with the marker's first character,
  // not the invisible one.
  QCOMPARE(itemsNamed(row, "initials").value(0)->property("text").toString(), QStringLiteral("⟨"));
}

void PagesTest::boardColumnFollowsItsCards_data() {
  QTest::addColumn<QString>("before");
  // A "*" gives that card different tokensText, so an update is expected for it.
  QTest::addColumn<QString>("after");  // an id with "*" has new figures
  QTest::addColumn<bool>("reset");
  QTest::newRow("same") << "a b c" << "a b c" << false;
  QTest::newRow("one changed") << "a b c" << "a b* c" << false;
  QTest::newRow("first comes last") << "a b c d" << "b c d a" << false;
  QTest::newRow("last comes first, changed") << "a b c d" << "d* a b c" << false;
  QTest::newRow("reversed") << "a b c d e" << "e d c b a" << false;
  QTest::newRow("one leaves, one comes") << "a b c" << "a x c" << false;
  QTest::newRow("all new") << "a b" << "x y z" << false;
  QTest::newRow("from none") << "" << "a b" << false;
  QTest::newRow("to none") << "a b" << "" << false;
  QTest::newRow("shuffled, grown, shrunk") << "a b c d e f" << "f x c* a y" << false;
  QTest::newRow("moves both ways among new ones") << "a b c d e f g h" << "c h* x a g b y f e" << false;
  // Only a duplicated id falls back to a model reset.
  QTest::newRow("an id twice") << "a b" << "a a b" << true;
}

void PagesTest::boardColumnFollowsItsCards() {
  QFETCH(QString, before);
  QFETCH(QString, after);
  QFETCH(bool, reset);
  // For example, "b*" becomes id b with tokensText "9 / 9"; an unstarred id gets "1 / 1".
  const auto cards = [](const QString& ids) {
    QVariantList list;
    for (QString id : ids.split(' ', Qt::SkipEmptyParts)) {
      const bool changed = id.endsWith('*');
      id.remove('*');
      list << QVariantMap{{"id", id}, {"title", "Title " + id}, {"tokensText", changed ? "9 / 9" : "1 / 1"}};
    }
    return list;
  };
  dashboard::BoardCards model;
  // Fails the test through QtTest whenever a signal the model emits disagrees with its rows.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.setCards(cards(before));
  const auto idAt = [&](int row) {
    return model.data(model.index(row), dashboard::BoardCards::EntryRole).toMap()["id"].toString();
  };
  // Persistent indexes follow their row through moves and become invalid when the row is removed.
  QList<std::pair<QPersistentModelIndex, QString>> kept;  // each row, followed through the changes
  for (int row = 0; row < model.rowCount(); ++row) kept.emplace_back(model.index(row), idAt(row));
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

  const QVariantList want = cards(after);
  model.setCards(want);
  QCOMPARE(resets.count(), reset ? 1 : 0);
  QCOMPARE(model.count(), int(want.size()));
  for (int row = 0; row < model.rowCount(); ++row)
    QCOMPARE(model.data(model.index(row), dashboard::BoardCards::EntryRole), want[row]);
  if (reset) return;
  // A card that stays is the same row, moved; one that left has no row.
  for (const auto& [index, id] : kept) {
    // A row stays valid exactly when its id is still present after the change.
    QCOMPARE(index.isValid(), QString(after).remove('*').split(' ').contains(id));
    if (index.isValid()) QCOMPARE(idAt(index.row()), id);
  }
  // Only starred cards emit dataChanged; new cards arrive as inserts. "c h* x a g b y f e" expects
  // one.
  QCOMPARE(changes.count(), after.count('*'));
  QCOMPARE(model.fullHeight() > 0, !want.isEmpty());
}

void PagesTest::boardCardsStayAcrossRefreshes() {
  // Scroll the board into sight, so its cards are made.
  auto* page = qobject_cast<QQuickItem*>(find("BoardPage"));
  // Column, then the Flickable's contentItem (where Flickable reparents its children), then the
  // Flickable itself.
  QObject* flickable = page->parentItem()->parentItem()->parentItem();
  // setProperty returns false for an unknown property. Scrolling the board's top into view makes
  // its delegates.
  QVERIFY(flickable->setProperty("contentY", page->y()));
  const auto cards = [&] {
    QHash<QString, QQuickItem*> byId;
    for (QQuickItem* card : itemsNamed(page, "boardCard"))
      if (card->isVisible()) byId.insert(card->property("item").toMap()["id"].toString(), card);
    return byId;
  };
  const QString finished = "claude-code:finished", odd = "claude-code:odd-folder";
  QTRY_VERIFY_WITH_TIMEOUT(cards().contains(finished) && cards().contains(odd), 60'000);
  // QPointer turns null if a refresh destroys the card, which QVERIFY(finishedCard) below would
  // catch.
  const QPointer<QQuickItem> finishedCard = cards()[finished], oddCard = cards()[odd];
  const auto tokensOf = [](QQuickItem* card) {
    return card->findChild<QObject*>("tokensText")->property("text").toString();
  };
  const QString tokensBefore = tokensOf(finishedCard), oddTokens = tokensOf(oddCard);

  struct Spies {
    QSignalSpy resets, inserts, removes, moves, changes;
    explicit Spies(dashboard::BoardCards* m)
        : resets(m, &QAbstractItemModel::modelReset), inserts(m, &QAbstractItemModel::rowsInserted),
          removes(m, &QAbstractItemModel::rowsRemoved), moves(m, &QAbstractItemModel::rowsMoved),
          changes(m, &QAbstractItemModel::dataChanged) {}
    // Resets, inserts, removes and moves together; only dataChanged is counted apart.
    int structural() const { return int(resets.count() + inserts.count() + removes.count() + moves.count()); }
  };
  Spies working(board()->workingCards()), needsYou(board()->needsYouCards()), done(board()->doneCards());
  const auto refresh = [&] {
    model_->usage().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!model_->usage().isLoading(), 60000);
    QTest::qWait(100);
  };

  // A rescan of unchanged transcripts should emit nothing in any column.
  refresh();
  for (const Spies* s : {&working, &needsYou, &done}) {
    QCOMPARE(s->structural(), 0);
    QCOMPARE(s->changes.count(), 0);
  }
  QCOMPARE(cards()[finished], finishedCard.data());
  QCOMPARE(cards()[odd], oddCard.data());

  // One more answer in the finished session's transcript.
  QFile transcript(QDir::homePath() + "/.claude/projects/-generated/finished.jsonl");
  QVERIFY(transcript.open(QIODevice::Append));
  // A large answer a minute old changes only the finished session's figures.
  transcript.write(line(
      {{"type", "assistant"},
       {"timestamp", iso(QDateTime::currentMSecsSinceEpoch() - 60000)},
       {"requestId", "req_finished_more"},
       {"message", QJsonObject{{"id", "msg_finished_more"},
                               {"role", "assistant"},
                               {"model", "claude-sonnet-4-5"},
                               {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "More."}}}},
                               {"usage", QJsonObject{{"input_tokens", 50000}, {"output_tokens", 7000}}}}}}));
  transcript.close();
  refresh();
  // Exactly one update, at row 0: the finished card keeps its place at the top of Done.
  QTRY_COMPARE_WITH_TIMEOUT(done.changes.count(), 1, 60'000);
  QCOMPARE(done.changes.first()[0].toModelIndex().row(), 0);
  for (const Spies* s : {&working, &needsYou, &done}) QCOMPARE(s->structural(), 0);
  QVERIFY(finishedCard);
  QCOMPARE(cards()[finished], finishedCard.data());
  QCOMPARE(cards()[odd], oddCard.data());
  QVERIFY(tokensOf(finishedCard) != tokensBefore);
  QCOMPARE(tokensOf(oddCard), oddTokens);
}

QTEST_MAIN(PagesTest)
#include "pages_test.moc"
