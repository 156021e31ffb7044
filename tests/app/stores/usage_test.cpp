// The usage store over the real scan of transcripts in the test's HOME; where a
// test must hold a scan open or see what it was given, the store's scan is the
// real one behind a gate that records its arguments.
#include "app/model/stores.h"
#include "engine/functions.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <optional>
#include <memory>
#include <mutex>
#include <vector>

using namespace vesh::app;
using namespace std::chrono_literals;

namespace {

// Reads the nice value of the calling thread alone, passing its thread id to getpriority; the
// gated scan calls it on the scanning thread, and the interval test calls it on the main thread to
// compare the two.
int niceOfThisThread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// What one scan call was given, taken when the call begins, before the gate holds it.
struct Call {
  int nice = 0;  // of the scanning thread
  // The local UTC offset in seconds, east positive: TZ "XST-3" arrives as 10800.
  std::int32_t offset = 0;
  std::uint64_t fiveHour = 0;
  std::uint64_t weekly = 0;
};

// The real scan, held until the test lets it run; each report is stamped with
// its call's number so that the test can tell which scan's result was stored.
struct GatedScan {
  // Starts with no permits, so every scan waits in acquire until the test releases some;
  // release(n) lets n scans through, and the large counts let every scan pass at once.
  QSemaphore gate;
  std::mutex mutex;
  std::vector<Call> calls;

  UsageStore::Scan scan() {
    return [this](std::int32_t offset, std::uint64_t fiveHour, std::uint64_t weekly) {
      // The call's number, from 1, is taken under the same lock as its record, so two scans
      // running side by side never share a number.
      std::int64_t number = 0;
      {
        std::lock_guard lock(mutex);
        // Recorded before the gate, so count() already sees a scan that is still held; the overlap
        // test polls for exactly that.
        calls.push_back({niceOfThisThread(), offset, fiveHour, weekly});
        number = static_cast<std::int64_t>(calls.size());
      }
      gate.acquire();
      auto report = vesh::usage_report(offset, fiveHour, weekly);
      // Overwrites the real scan's stamp with the call number, so a test can tell which call's
      // report the store kept: it keeps a 1 after a second scan with the same figures.
      report.generated_ms = number;
      return report;
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
  // Reads back() unguarded, so call it only once at least one scan has been recorded.
  Call last() {
    std::lock_guard lock(mutex);
    return calls.back();
  }
};

QString iso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

// One compact JSON object and a newline, the form of a .jsonl transcript line.
QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

// A Claude Code session in HOME: a prompt and `responses` answers, an hour apart.
void writeClaudeSession(const QString& id, const QString& prompt, qint64 startMs, int responses) {
  const QString folder = QDir::homePath() + "/.claude/projects/-home-shop";
  QDir().mkpath(folder);
  QFile file(folder + '/' + id + ".jsonl");
  // QVERIFY returns from this void helper on failure, so a file that cannot open fails the test
  // and writes nothing.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(line({{"type", "user"},
                   {"timestamp", iso(startMs)},
                   {"sessionId", id},
                   {"cwd", QDir::homePath() + "/shop"},
                   {"message", QJsonObject{{"role", "user"}, {"content", prompt}}}}));
  // Answer n is stamped n+1 hours after the prompt, with 1000 input and 500 output tokens each;
  // three answers give 1500 output tokens, as the QML test reads for the older session.
  for (int n = 0; n < responses; ++n) {
    const QJsonObject usage{{"input_tokens", 1000}, {"output_tokens", 500},
                            {"cache_read_input_tokens", 0}, {"cache_creation_input_tokens", 0}};
    file.write(line({{"type", "assistant"},
                     {"timestamp", iso(startMs + (n + 1) * 3'600'000)},
                     {"requestId", QStringLiteral("req_%1_%2").arg(id).arg(n)},
                     {"message", QJsonObject{{"id", QStringLiteral("msg_%1_%2").arg(id).arg(n)},
                                             {"role", "assistant"},
                                             {"model", "claude-sonnet-4-5"},
                                             {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Done."}}}},
                                             {"usage", usage}}}}));
  }
}

// Lets every background task end and delivers what they posted.
void settle() {
  // Both steps are needed: waiting ends the scans, but their results reach the store only as
  // posted events, which sendPostedEvents delivers on this thread.
  utilityPool()->waitForDone();
  QCoreApplication::sendPostedEvents();
}

}  // namespace

class UsageStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Lets UsageReport travel in a QVariant, as queued signals and spies carry it.
    qRegisterMetaType<UsageReport>();
    const qint64 day = 86'400'000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Two sessions, nine and two days back; the later lists the recent one first.
    writeClaudeSession("older-session", "Tidy the shop's cart code", now - 9 * day, 3);
    writeClaudeSession("recent-session", "Fix the checkout button", now - 2 * day, 2);
  }

  void overlappingRefreshesAreIgnored() {
    Preferences preferences(settings());
    UsageStore store(preferences);
    GatedScan gated;
    store.setScan(gated.scan());
    QSignalSpy loading(&store, &UsageStore::isLoadingChanged);
    QSignalSpy reports(&store, &UsageStore::reportChanged);

    store.refresh();
    QVERIFY(store.isLoading());
    // Waits until the first scan is held at the gate, so the next two refreshes come while it
    // still runs.
    QTRY_COMPARE_WITH_TIMEOUT(gated.count(), 1u, 60'000);
    store.refresh();
    store.refresh();
    QVERIFY(store.isLoading());

    gated.gate.release(10);  // enough for any scan a faulty store would have started
    settle();
    QCOMPARE(gated.count(), 1u);
    QVERIFY(!store.isLoading());
    // One change to loading at the start and one at the end; an extra scan would add more.
    QCOMPARE(loading.count(), 2);  // on, then off
    QCOMPARE(reports.count(), 1);
    QVERIFY(store.report());
    // Stamp 1 shows the stored report is the first call's.
    QCOMPARE(store.report()->generated_ms, 1);  // the running scan's result

    // Once it is done, the next refresh scans again.
    store.refresh();
    QVERIFY(store.isLoading());
    settle();
    QCOMPARE(gated.count(), 2u);
    QVERIFY(!store.isLoading());
  }

  // Scans stamped with ever new times: the same figures keep the report
  // shown (and notify nothing), new figures replace it.
  void onlyNewFiguresReplaceTheReport() {
    Preferences preferences(settings());
    UsageStore store(preferences);
    GatedScan gated;
    // Enough permits that no scan in this test blocks.
    gated.gate.release(1000);
    store.setScan(gated.scan());
    QSignalSpy reports(&store, &UsageStore::reportChanged);

    store.refresh();
    settle();
    QCOMPARE(reports.count(), 1);
    QCOMPARE(store.report()->generated_ms, 1);
    // Kept to check that the added session grows the list by exactly one.
    const auto sessions = store.report()->sessions.size();

    store.refresh();
    settle();
    QCOMPARE(gated.count(), 2u);
    QCOMPARE(reports.count(), 1);
    // The second call, stamped 2, had the same figures, so the first report stays and no change is
    // notified.
    QCOMPARE(store.report()->generated_ms, 1);

    // A prompt three hours back and one answer two hours back, making the third scan's figures
    // differ; it is stamped 3.
    writeClaudeSession("new-session", "Add a coupon field", QDateTime::currentMSecsSinceEpoch() - 3'600'000 * 3, 1);
    store.refresh();
    settle();
    QCOMPARE(reports.count(), 2);
    QCOMPARE(store.report()->generated_ms, 3);
    QCOMPARE(store.report()->sessions.size(), sessions + 1);
    // Removed so the later tests in this HOME see only the two sessions; the QML test expects two.
    QVERIFY(QFile::remove(QDir::homePath() + "/.claude/projects/-home-shop/new-session.jsonl"));
  }

  void startScansAtOnceThenOnTheInterval() {
    Preferences preferences(settings());
    UsageStore store(preferences);
    GatedScan gated;
    gated.gate.release(1000);
    // Every report the same: refreshes after the first notify nothing.
    store.setScan([&gated, scan = gated.scan()](std::int32_t o, std::uint64_t f, std::uint64_t w) {
      auto report = scan(o, f, w);
      report.generated_ms = 7;
      return report;
    });
    store.setInterval(5ms);
    QSignalSpy reports(&store, &UsageStore::reportChanged);

    store.start();
    QVERIFY(store.isLoading());  // the first refresh starts within start
    // Four scans show the interval timer keeps firing after start's first refresh.
    QTRY_VERIFY_WITH_TIMEOUT(gated.count() >= 4, 60'000);
    settle();
    QCOMPARE(reports.count(), 1);
    // Below the interface, so that a long scan leaves the main thread a core.
    QCOMPARE(gated.last().nice, std::min(niceOfThisThread() + 10, 19));
  }

  // Each negative limit, down to the lowest qint64 (whose negation would overflow), reaches the
  // scan as 0; zero and positive limits pass unchanged, each limit on its own.
  void negativeLimitsAreReadAsZero_data() {
    QTest::addColumn<qint64>("fiveHour");
    QTest::addColumn<qint64>("weekly");
    QTest::addColumn<quint64>("scannedFiveHour");
    QTest::addColumn<quint64>("scannedWeekly");
    QTest::newRow("negative") << qint64(-5) << qint64(-1) << quint64(0) << quint64(0);
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << qint64(-70'000) << quint64(0) << quint64(0);
    QTest::newRow("zero") << qint64(0) << qint64(0) << quint64(0) << quint64(0);
    QTest::newRow("set") << qint64(1234) << qint64(88'000) << quint64(1234) << quint64(88'000);
    QTest::newRow("mixed") << qint64(-3) << qint64(5000) << quint64(0) << quint64(5000);
  }
  void negativeLimitsAreReadAsZero() {
    QFETCH(qint64, fiveHour);
    QFETCH(qint64, weekly);
    QFETCH(quint64, scannedFiveHour);
    QFETCH(quint64, scannedWeekly);
    Preferences preferences(settings());
    preferences.setClaudeFiveHourLimit(fiveHour);
    preferences.setClaudeWeeklyLimit(weekly);
    UsageStore store(preferences);
    GatedScan gated;
    gated.gate.release(1);
    store.setScan(gated.scan());
    store.refresh();
    settle();
    QCOMPARE(gated.count(), 1u);
    QCOMPARE(gated.last().fiveHour, scannedFiveHour);
    QCOMPARE(gated.last().weekly, scannedWeekly);
    // The stored limit equals a direct scan with the same limits, so the store keeps the scan's
    // limit as it came.
    QCOMPARE(store.report()->claude_five_hour.limit_tokens,
             vesh::usage_report(0, scannedFiveHour, scannedWeekly).claude_five_hour.limit_tokens);
  }

  // Through the real scan: negative limits give the estimate from history,
  // as no limit at all does.
  void negativeLimitsGiveTheEstimate() {
    Preferences preferences(settings());
    preferences.setClaudeFiveHourLimit(-5);
    preferences.setClaudeWeeklyLimit(-1);
    UsageStore store(preferences);
    store.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(store.report().has_value(), 60'000);
    // Zero limits ask the scan for its estimate; checking it is positive keeps the comparisons
    // from passing as 0 equals 0.
    const auto estimate = vesh::usage_report(0, 0, 0);
    QVERIFY(estimate.claude_five_hour.limit_tokens > 0);
    QCOMPARE(store.report()->claude_five_hour.limit_tokens, estimate.claude_five_hour.limit_tokens);
    QCOMPARE(store.report()->claude_weekly.limit_tokens, estimate.claude_weekly.limit_tokens);
    QVERIFY(store.report()->claude_five_hour.estimated);
  }

  void offsetIsReadAtEveryRefresh() {
    // Saved so the zones set below do not leak into later tests; restored or unset at the end.
    const std::optional<QByteArray> zone =
        qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
    Preferences preferences(settings());
    UsageStore store(preferences);
    GatedScan gated;
    gated.gate.release(10);
    store.setScan(gated.scan());
    // POSIX TZ signs run west positive: "YST+2:30" is two and a half hours west, giving -9000.
    const std::pair<const char*, std::int32_t> zones[] = {{"XST-3", 3 * 3600}, {"YST+2:30", -(2 * 3600 + 1800)},
                                                           {"UTC0", 0}};
    // Each zone is set before its refresh, so a store that read the offset once would fail on the
    // second zone.
    for (auto [tz, offset] : zones) {
      qputenv("TZ", tz);
      store.refresh();
      settle();
      QCOMPARE(gated.last().offset, offset);
    }
    if (zone) qputenv("TZ", *zone);
    else qunsetenv("TZ");
  }

  void sessionsAreFoundById() {
    Preferences preferences(settings());
    UsageStore store(preferences);
    QVERIFY(!store.session("recent-session"));  // before the first report
    QVERIFY(store.reportValue().isNull());
    store.start();
    // start has begun the scan, but its result arrives only through a posted event the test has
    // not yet delivered.
    QVERIFY(!store.session("recent-session"));  // the scan is still running
    QTRY_VERIFY_WITH_TIMEOUT(store.report().has_value(), 60'000);
    const auto recent = store.session("recent-session");
    QVERIFY(recent);
    QCOMPARE(recent->title, std::string("Fix the checkout button"));
    QCOMPARE(recent->messages, 2u);
    QVERIFY(store.session("older-session"));
    // Ids match whole: a prefix or an empty id finds nothing.
    QVERIFY(!store.session("recent"));
    QVERIFY(!store.session(""));
  }

  // What the views read, read the way QML reads it.
  void reportReachesQml() {
    Preferences preferences(settings());
    UsageStore store(preferences);
    QQmlEngine engine;
    QJSValue storeValue = engine.newQObject(&store);
    // C++ ownership keeps the JS collector from deleting this stack store with its wrapper.
    QQmlEngine::setObjectOwnership(&store, QQmlEngine::CppOwnership);
    engine.globalObject().setProperty("store", storeValue);
    // Logs an error along with its expression, so a failing comparison shows which expression
    // broke and why.
    auto eval = [&](const QString& expression) {
      const QJSValue value = engine.evaluate(expression);
      if (value.isError()) qWarning() << expression << value.toString();
      return value.toVariant();
    };
    QCOMPARE(eval("store.report === null || store.report === undefined"), QVariant(true));

    store.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(store.report().has_value(), 60'000);
    const auto& raw = *store.report();
    QCOMPARE(eval("store.report.sessions.length").toInt(), 2);
    // Sessions come newest first: [0] is recent-session, and [1] the older one with 1500 output
    // tokens.
    QCOMPARE(eval("store.report.sessions[0].id").toString(), QString("recent-session"));
    QCOMPARE(eval("store.report.sessions[0].agent").toString(), QString("claude-code"));
    QCOMPARE(eval("store.report.sessions[0].tokens.total").toULongLong(), raw.sessions[0].tokens.total());
    QCOMPARE(eval("store.report.sessions[1].tokens.output").toULongLong(), 1500u);
    QCOMPARE(eval("store.report.sessions[1].costUsd").toDouble(), raw.sessions[1].cost_usd);
    // Fields with no value, such as branch and codex, are left out instead of set to null.
    QCOMPARE(eval("store.report.sessions[0].branch === undefined").toBool(), true);
    QCOMPARE(eval("store.report.days.length").toInt(), int(raw.days.size()));
    QCOMPARE(eval("store.report.days[store.report.days.length - 1].day").toString(),
             QString::fromStdString(raw.days.back().day));
    // Seven days of 24 hours; the sum shows QML sees the same counts as C++.
    QCOMPARE(eval("store.report.heatmap.length").toInt(), 7 * 24);
    int cells = 0;
    for (auto count : raw.heatmap) cells += int(count);
    QVERIFY(cells > 0);
    QCOMPARE(eval("store.report.heatmap.reduce((a, b) => a + b, 0)").toInt(), cells);
    QCOMPARE(eval("store.report.claudeWeekly.limitTokens").toULongLong(), raw.claude_weekly.limit_tokens);
    QCOMPARE(eval("store.report.claudeFiveHour.estimated").toBool(), true);
    QCOMPARE(eval("store.report.codex === undefined").toBool(), true);
    QCOMPARE(eval("store.report.month.daysInMonth").toUInt(), raw.month.days_in_month);
    QCOMPARE(eval("store.report.generatedMs").toLongLong(), raw.generated_ms);
  }

 private:
  // A new ini file per call, numbered from 1 in a temporary folder, so no test's preferences carry
  // into another.
  std::unique_ptr<QSettings> settings() {
    return std::make_unique<QSettings>(dir_.filePath(QStringLiteral("test-%1.conf").arg(++files_)),
                                       QSettings::IniFormat);
  }
  QTemporaryDir dir_;
  int files_ = 0;
};

QTEST_GUILESS_MAIN(UsageStoreTest)
#include "usage_test.moc"
