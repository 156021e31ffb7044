// The usage tab on screen over the real usage store: transcripts of this
// month in the test's HOME, scanned by the engine, drawn by the tab.
#include "app/notch/usage_tab.h"
#include "support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// Links the two statically built QML plugins into the test binary, so the `import Vesh.Notch`
// source that tab.show receives can be resolved.
Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace notch_tabs;
using vesh::notch::MeterDay;

namespace {

QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

// Timestamps are written as UTC instants with milliseconds, whatever the local zone of the
// QDateTime passed in.
QString iso(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

// A Claude Code session: a prompt, then `responses` answers of 1,500 tokens a
// second apart.
void writeSession(const QString& id, const QDateTime& start, int responses) {
  // Transcripts go under the test's HOME, in a project folder beneath .claude/projects, where the
  // usage store is expected to scan.
  const QString folder = QDir::homePath() + "/.claude/projects/-home-shop";
  QDir().mkpath(folder);
  QFile file(folder + '/' + id + ".jsonl");
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(line({{"type", "user"},
                   {"timestamp", iso(start)},
                   {"sessionId", id},
                   {"cwd", QDir::homePath() + "/shop"},
                   {"message", QJsonObject{{"role", "user"}, {"content", "Tidy the cart"}}}}));
  // Each answer counts 1,000 input and 500 output tokens with no cache tokens, so 1,500 in all: 2
  // answers give 3,000 and 4 give 6,000.
  for (int n = 0; n < responses; ++n) {
    const QJsonObject usage{{"input_tokens", 1000}, {"output_tokens", 500},
                            {"cache_read_input_tokens", 0}, {"cache_creation_input_tokens", 0}};
    // Answer n is stamped n + 1 seconds after the prompt and gets its own requestId and message
    // id, so no two answers share an identity.
    file.write(line({{"type", "assistant"},
                     {"timestamp", iso(start.addSecs(n + 1))},
                     {"requestId", QStringLiteral("req_%1_%2").arg(id).arg(n)},
                     {"message", QJsonObject{{"id", QStringLiteral("msg_%1_%2").arg(id).arg(n)},
                                             {"role", "assistant"},
                                             {"model", "claude-sonnet-4-5"},
                                             {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Done."}}}},
                                             {"usage", usage}}}}));
  }
}

}  // namespace

class UsageViewTest : public QObject {
  Q_OBJECT

 private slots:
  // No refresh is run here, so the tab draws with no report: no Codex card, both windows full, no
  // reset time, and a 30-column meter with no active day.
  void emptyBeforeTheFirstReport() {
    Tab tab;
    QQuickItem* root = tab.show("import Vesh.Notch\nNotchUsage { width: 572 }");
    QVERIFY(root);
    QVERIFY(!visibleItems(root, "claudeCard").isEmpty());
    QVERIFY(visibleItems(root, "codexCard").isEmpty());
    QCOMPARE(texts(visibleItems(root, "leftText")), (QStringList{"100% left", "100% left"}));
    QCOMPARE(texts(visibleItems(root, "resetText")), (QStringList{"—", "—"}));
    QCOMPARE(visibleItems(root, "meterDay").size(), 30);
    QCOMPARE(visibleItems(visibleItems(root, "activeDaysStat").value(0), "value").value(0)->property("text"),
             QVariant("0/30"));
  }

  // Two sessions: today's with 2 answers, and, unless today is the 1st,
  // yesterday's with 4; a session of last month counts nowhere in the meter.
  void thisMonthsTranscripts() {
    const QDate today = QDate::currentDate();
    const bool yesterdayInMonth = today.day() > 1;
    // The start is the later of one second past midnight and a minute ago, so the session never
    // falls on yesterday.
    const QDateTime startOfToday(today, QTime(0, 0, 1));
    const QDateTime now = QDateTime::currentDateTime();
    writeSession("today", std::max(startOfToday, now.addSecs(-60)), 2);
    // Written only from the 2nd of the month on, so "yesterday" is always inside this month.
    if (yesterdayInMonth) writeSession("yesterday", QDateTime(today.addDays(-1), QTime(12, 0)), 4);
    // Nine answers, or 13,500 tokens, that must not show up in this month's columns or totals.
    writeSession("last-month", QDateTime(today.addMonths(-1), QTime(12, 0)), 9);

    Tab tab;
    // The spy is attached before refresh, so a report that comes quickly is not missed.
    QSignalSpy reports(&tab.model().usage(), &vesh::app::UsageStore::reportChanged);
    tab.model().usage().refresh();
    QVERIFY(reports.wait(kWait));

    // The tab is shown only after the report is in, so its columns are built from the scanned
    // data.
    QQuickItem* root = tab.show("import Vesh.Notch\nNotchUsage { width: 572 }");
    QVERIFY(root);
    const int daysInMonth = today.daysInMonth();
    const QList<QQuickItem*> columns = visibleItems(root, "meterDay");
    QCOMPARE(columns.size(), daysInMonth);

    // Columns run from day 1, so day d is at index d - 1.
    auto column = [&](int day) { return columns[day - 1]->property("modelData").value<MeterDay>(); };
    const MeterDay todays = column(today.day());
    QVERIFY(todays.today);
    QCOMPARE(todays.tokens, 3000u);
    // Levels are relative to the busiest day. With yesterday at 6,000 tokens, yesterday gets 6 and
    // today's 3,000 gets 3. Without yesterday, today is the busiest and gets 6.
    QCOMPARE(todays.level, yesterdayInMonth ? 3 : 6);
    QVERIFY2(todays.tooltip.endsWith(QStringLiteral(" %1 · 3k tokens").arg(today.day())), qPrintable(todays.tooltip));
    if (yesterdayInMonth) {
      QCOMPARE(column(today.day() - 1).level, 6);
      QCOMPARE(column(today.day() - 1).tokens, 6000u);
    }
    int litDays = 0;
    for (int d = 1; d <= daysInMonth; ++d) litDays += column(d).level > 0 ? 1 : 0;
    // Only the day columns with a level above zero count as lit, so the last month's session adds
    // none.
    QCOMPARE(litDays, yesterdayInMonth ? 2 : 1);
    // The column after today is marked future; there is none when today is the month's last day.
    if (today.day() < daysInMonth) QVERIFY(column(today.day() + 1).future);

    // The columns fill once the meter is on screen: today's lowest cell turns green.
    QList<QQuickItem*> cells = visibleItems(columns[today.day() - 1], "meterCell");
    // Each column has six cells; the check below takes the last of them as today's lowest cell.
    QCOMPARE(cells.size(), 6);
    // The fill comes only once the meter is on screen, so the color is polled until the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(cells.last()->property("color").value<QColor>().rgb(), QColor(61, 220, 132).rgb(),
                              kWait);
    QCOMPARE(visibleItems(visibleItems(root, "activeDaysStat").value(0), "value").value(0)->property("text"),
             QVariant(QStringLiteral("%1/%2").arg(yesterdayInMonth ? 2 : 1).arg(daysInMonth)));
    // 9k is today's 3,000 plus yesterday's 6,000; the last month's 13,500 is left out.
    QCOMPARE(visibleItems(visibleItems(root, "tokensStat").value(0), "value").value(0)->property("text"),
             QVariant(yesterdayInMonth ? "9k" : "3k"));
    // Claude's windows are estimated from these transcripts; no Codex logs, no Codex card.
    QCOMPARE(visibleItems(root, "leftText").size(), 2);
    QVERIFY(visibleItems(root, "codexCard").isEmpty());
  }
};

QTEST_MAIN(UsageViewTest)
#include "usage_view_test.moc"
