// The usage tab's rules: what is left of a window, its bar and reset text at
// the edges, the month meter's columns, and the tab's figures without a report.
#include "app/kit/theme.h"
#include "app/notch/usage_tab.h"

#include <QTest>

using namespace vesh::notch;
using vesh::app::DayUsage;
using vesh::app::LimitWindow;

namespace {

// Expected colours in the tables below are read from this shared theme instance rather than
// written as numbers.
const vesh::kit::Theme& theme() { return *vesh::kit::Theme::instance(); }

// ICU puts narrow or no-break spaces before "PM"; compare with plain ones.
QString plainSpaces(QString s) {
  s.replace(QChar(0x202F), u' ');
  s.replace(QChar(0x00A0), u' ');
  return s;
}

// Keeps the key exactly as given, so a malformed one such as "2026-03-xx" reaches the meter
// unchanged; the Codex count is zero unless passed.
DayUsage day(const char* key, quint64 claude, quint64 codex = 0) {
  DayUsage d;
  d.day = QString::fromLatin1(key);
  d.claudeTokens = claude;
  d.codexTokens = codex;
  return d;
}

}  // namespace

class UsageTabTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the expected look of one window: left is 100 minus used, the bar fraction is
  // that share clamped to 0..1, and the colour is red below 10 left, amber from 10 to below 25,
  // and green from 25 up.
  void limitRowAtTheEdges_data() {
    QTest::addColumn<QVariant>("used");       // null: no window
    QTest::addColumn<QVariant>("resetsIn");   // ms from now; null: no reset time
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("leftText");
    QTest::addColumn<bool>("dash");

    const QColor red = theme().red, amber = theme().amber, green = theme().notchGreen;
    // 90.01 used leaves 9.99, just under the red boundary, while the text rounds it up to "10%
    // left".
    QTest::newRow("9.99 left") << QVariant(90.01) << QVariant() << 9.99 << 0.0999 << red << "10% left" << true;
    QTest::newRow("10 left") << QVariant(90.0) << QVariant() << 10.0 << 0.1 << amber << "10% left" << true;
    QTest::newRow("24.99 left") << QVariant(75.01) << QVariant() << 24.99 << 0.2499 << amber << "25% left" << true;
    QTest::newRow("25 left") << QVariant(75.0) << QVariant() << 25.0 << 0.25 << green << "25% left" << true;
    // Over-use shows as a negative share in the text, while the bar stays empty at 0.
    QTest::newRow("130 used") << QVariant(130.0) << QVariant() << -30.0 << 0.0 << red << "-30% left" << true;
    QTest::newRow("100 used") << QVariant(100.0) << QVariant() << 0.0 << 0.0 << red << "0% left" << true;
    // Negative use gives more than 100 left in the text but the bar stops at full.
    QTest::newRow("-4 used") << QVariant(-4.0) << QVariant() << 104.0 << 1.0 << green << "104% left" << true;
    QTest::newRow("reset an hour ahead") << QVariant(40.0) << QVariant(3'600'000) << 60.0 << 0.6 << green
                                         << "60% left" << false;
    // A reset time at or before now counts the window as fresh: full bar, green, and a dash
    // instead of a time, whatever was used.
    QTest::newRow("reset a second ago") << QVariant(95.0) << QVariant(-1000) << 100.0 << 1.0 << green
                                        << "100% left" << true;
    QTest::newRow("reset this instant") << QVariant(95.0) << QVariant(0) << 100.0 << 1.0 << green << "100% left"
                                        << true;
    // With no window at all, the row reads as untouched rather than empty.
    QTest::newRow("no window") << QVariant() << QVariant() << 100.0 << 1.0 << green << "100% left" << true;
  }

  void limitRowAtTheEdges() {
    QFETCH(QVariant, used);
    QFETCH(QVariant, resetsIn);
    QFETCH(double, left);
    QFETCH(double, fraction);
    QFETCH(QColor, color);
    QFETCH(QString, leftText);
    QFETCH(bool, dash);

    // A fixed now keeps every reset time relative to it; resetsAtMs is set only when the row gives
    // an offset, so the other rows check the dash with no reset time.
    const qint64 now = QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch();
    std::optional<LimitWindow> window;
    if (used.isValid()) {
      window = LimitWindow{};
      window->usedPercent = used.toDouble();
      if (resetsIn.isValid()) window->resetsAtMs = now + resetsIn.toLongLong();
    }
    const LimitRowLook row = limitRow("5 hours", window, now, "en_US");
    QCOMPARE(row.left, left);
    // Compared within a tolerance because the share comes from floating arithmetic, such as (100 -
    // 90.01) / 100, which is not exactly 0.0999.
    QVERIFY2(qAbs(row.fraction - fraction) < 1e-9, qPrintable(QString::number(row.fraction)));
    QCOMPARE(row.color, color);
    QCOMPARE(row.leftText, leftText);
    QCOMPARE(row.resetText == "—", dash);
    QCOMPARE(row.label, QString("5 hours"));
  }

  void resetTimeInTheLocale() {
    const qint64 at = QDateTime(QDate(2026, 12, 12), QTime(15, 45)).toMSecsSinceEpoch();
    QCOMPARE(plainSpaces(resetDate(at, "en_US")), QString("Dec 12, 3:45 PM"));
    const QString german = resetDate(at, "de_DE");
    // Only checked loosely in German: the 24-hour time must appear and no PM marker.
    QVERIFY2(german.contains("15:45") && !german.contains("PM"), qPrintable(german));

    LimitWindow window;
    window.usedPercent = 30;
    window.resetsAtMs = at;
    // One millisecond before the reset the date shows; at exactly the reset it turns into the
    // dash.
    QCOMPARE(plainSpaces(resetText(window, at - 1, "en_US")), QString("Dec 12, 3:45 PM"));
    QCOMPARE(resetText(window, at, "en_US"), QString("—"));
  }

  // Today is March 5th; the report reaches back into February and last March.
  void monthMeterColumns() {
    const QList<DayUsage> days{
        day("2025-03-02", 9'000'000),         // a year ago, same month
        day("2026-02-05", 9'000'000),         // last month, same day number
        day("2026-03-01", 1'000'000),         // the peak
        day("2026-03-03", 1),                 // one token against a million
        day("2026-03-05", 3000, 1000),        // today, both agents
        day("2026-03-05", 1000),              // the same key again
        day("2026-03-xx", 5),                 // no day number
        day("2026-03-31", 0),
    };
    // One column per day of a 31-day month, column i being day i + 1, with March 5th as today.
    const QList<MeterDay> columns = monthMeter(days, 31, QDate(2026, 3, 5), "en_US");
    QCOMPARE(columns.size(), 31);

    QList<int> levels;
    for (const MeterDay& c : columns.first(6)) levels.append(c.level);
    // March 1st is the month's peak at 1,000,000 and gets the top level, 6; the 9,000,000 days of
    // February and of last March are not counted as the peak. One token and today's 5,000 still
    // get level 1, so a day with any tokens is never level 0.
    QCOMPARE(levels, (QList<int>{6, 0, 1, 0, 1, 0}));
    // Both entries keyed March 5th are added, with both agents: 3000 + 1000 + 1000.
    QCOMPARE(columns[4].tokens, 5000u);

    QCOMPARE(columns[0].tooltip, QString("Mar 1 · 1.0M tokens"));
    QCOMPARE(columns[1].tooltip, QString("Mar 2 · 0 tokens"));
    QCOMPARE(columns[2].tooltip, QString("Mar 3 · 1 tokens"));
    QCOMPARE(columns[4].tooltip, QString("Mar 5 · 5k tokens"));
    // Days after today carry only the date, even March 31st, which has an entry of zero tokens.
    QCOMPARE(columns[5].tooltip, QString("Mar 6"));
    QCOMPARE(columns[30].tooltip, QString("Mar 31"));

    // The loop checks every column: today and future follow day 5, and each column's day equals
    // its index plus one.
    for (const MeterDay& c : columns) {
      QCOMPARE(c.today, c.day == 5);
      QCOMPARE(c.future, c.day > 5);
      QCOMPARE(c.day, int(&c - columns.data()) + 1);
    }
  }

  // The report's keys are ISO dates in every locale; a locale with another
  // calendar or other digits still finds this month's days.
  void monthMeterInOtherLocales_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("persian calendar") << "fa_IR";
    QTest::newRow("buddhist calendar") << "th_TH";
    QTest::newRow("arabic digits") << "ar_EG";
    QTest::newRow("japanese") << "ja_JP";
  }

  void monthMeterInOtherLocales() {
    QFETCH(QString, locale);
    const QList<DayUsage> days{day("2026-03-01", 10), day("2026-03-04", 20)};
    const QList<MeterDay> columns = monthMeter(days, 31, QDate(2026, 3, 5), locale);
    QCOMPARE(columns.size(), 31);
    // The expected levels fit six steps scaled to the peak: 20 of 20 gives 6 and 10 of 20 gives 3,
    // found through the ISO keys whatever the locale's calendar or digits.
    QCOMPARE(columns[0].level, 3);
    QCOMPARE(columns[3].level, 6);
    QVERIFY(columns[3].tooltip.endsWith(" tokens"));
  }

  void monthMeterWithoutDays_data() {
    QTest::addColumn<int>("daysInMonth");
    QTest::addColumn<int>("columns");
    // A month length of zero still yields one column.
    QTest::newRow("none") << 0 << 1;
    QTest::newRow("february") << 28 << 28;
    QTest::newRow("default") << 30 << 30;
  }

  void monthMeterWithoutDays() {
    QFETCH(int, daysInMonth);
    QFETCH(int, columns);
    // Today is the 31st, past the end of a 28- or 30-column meter, so no column is today and none
    // lies ahead.
    const QList<MeterDay> meter = monthMeter({}, daysInMonth, QDate(2026, 3, 31), "en_US");
    QCOMPARE(meter.size(), columns);
    for (const MeterDay& c : meter) {
      QCOMPARE(c.level, 0);
      QVERIFY(!c.future);  // the 31st: every day of the month has been
      QVERIFY(!c.today);
    }
  }

  void meterCells_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("today");
    QTest::addColumn<bool>("future");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<bool>("green");
    QTest::addColumn<double>("opacity");

    // Index counts cells up from the bottom of a column: lit past cells fade from 0.42 at the
    // bottom to 0.78 at the top, and today's from 0.75 to 1.0.
    QTest::newRow("past, bottom") << 0 << 6 << false << false << true << true << 0.42;
    QTest::newRow("past, top") << 5 << 6 << false << false << true << true << 0.78;
    QTest::newRow("today, bottom") << 0 << 6 << true << false << true << true << 0.75;
    QTest::newRow("today, top") << 5 << 6 << true << false << true << true << 1.0;
    // Level 1 lights only index 0, so index 1 stays white at the dim 0.08.
    QTest::newRow("past, above its level") << 1 << 1 << false << false << true << false << 0.08;
    QTest::newRow("past, not yet lit") << 0 << 6 << false << false << false << false << 0.08;
    QTest::newRow("today, not yet lit") << 0 << 3 << true << false << false << false << 0.08;
    // Future cells get the faintest alpha whatever their level or lit flag.
    QTest::newRow("future") << 0 << 0 << false << true << true << false << 0.035;
  }

  void meterCells() {
    QFETCH(int, index);
    QFETCH(int, level);
    QFETCH(bool, today);
    QFETCH(bool, future);
    QFETCH(bool, lit);
    QFETCH(bool, green);
    QFETCH(double, opacity);
    const QColor c = meterCellColor(index, level, today, future, lit);
    // Hue is compared without alpha; alpha gets a 0.005 tolerance because it is kept in 8 bits, so
    // 0.42 becomes 107/255, about 0.4196.
    QCOMPARE(c.rgb(), green ? QColor(61, 220, 132).rgb() : QColor(Qt::white).rgb());
    QVERIFY2(qAbs(c.alphaF() - opacity) < 0.005, qPrintable(QString::number(c.alphaF())));
  }

  void figuresWithoutAReport() {
    UsageTabModel model;
    model.setLocale("en_US");
    // The clock is fixed so the month title and today's column do not depend on the real date.
    model.setClock([] { return QDateTime(QDate(2026, 3, 5), QTime(9, 0)); });
    model.redraw();

    const QVariantList rows = model.claudeRows();
    QCOMPARE(rows.size(), 2);
    for (const QVariant& v : rows) {
      const auto row = v.value<LimitRowLook>();
      QCOMPARE(row.leftText, QString("100% left"));
      QCOMPARE(row.fraction, 1.0);
      QCOMPARE(row.color, theme().notchGreen);
      QCOMPARE(row.resetText, QString("—"));
    }
    QCOMPARE(rows[0].value<LimitRowLook>().label, QString("5 hours"));
    QCOMPARE(rows[1].value<LimitRowLook>().label, QString("7 days"));
    QVERIFY(!model.hasCodex());
    QCOMPARE(model.tokensText(), QString("0"));
    QCOMPARE(model.costText(), QString("$0.00"));
    QCOMPARE(model.forecastText(), QString("$0.00"));
    // Without a report the month counts 30 days, not March's 31, like the "default" row of the
    // empty-meter test.
    QCOMPARE(model.activeDaysText(), QString("0/30"));
    QCOMPARE(model.monthTitle(), QString("March 2026"));
    QCOMPARE(model.meter().size(), 30);
  }

  // Used shares turn into left texts: 80 leaves 20, 95 leaves 5, 12 leaves 88, and 130 leaves -30.
  void figuresOfAReport() {
    vesh::app::UsageReport report;
    report.claudeFiveHour.usedPercent = 80;
    report.claudeWeekly.usedPercent = 95;
    vesh::app::CodexLimits codex;
    codex.fiveHour.usedPercent = 12;
    codex.weekly.usedPercent = 130;
    report.codex = QVariant::fromValue(codex);
    report.month.tokens = 12'400'000;
    report.month.costUsd = 1234.5;
    report.month.forecastUsd = 2000;
    report.month.activeDays = 4;
    report.month.daysInMonth = 31;
    report.days = {QVariant::fromValue(day("2026-03-02", 700))};

    UsageTabModel model;
    model.setLocale("en_US");
    model.setClock([] { return QDateTime(QDate(2026, 3, 5), QTime(9, 0)); });
    model.setReport(QVariant::fromValue(report));

    auto leftTexts = [](const QVariantList& rows) {
      QStringList texts;
      for (const QVariant& v : rows) texts.append(v.value<LimitRowLook>().leftText);
      return texts;
    };
    QCOMPARE(leftTexts(model.claudeRows()), (QStringList{"20% left", "5% left"}));
    QVERIFY(model.hasCodex());
    QCOMPARE(leftTexts(model.codexRows()), (QStringList{"88% left", "-30% left"}));
    QCOMPARE(model.tokensText(), QString("12.4M"));
    QCOMPARE(model.costText(), QString("$1,234.50"));
    QCOMPARE(model.forecastText(), QString("$2,000.00"));
    QCOMPARE(model.activeDaysText(), QString("4/31"));
    QCOMPARE(model.meter().size(), 31);
    // March 2nd is the only day in the report, so it is its own peak and gets level 6.
    QCOMPARE(model.meter()[1].value<MeterDay>().level, 6);

    // Clearing the Codex limits hides the Codex rows; dropping the whole report falls back to the
    // 30-day figures.
    report.codex = QVariant();
    model.setReport(QVariant::fromValue(report));
    QVERIFY(!model.hasCodex());
    model.setReport(QVariant());
    QCOMPARE(model.activeDaysText(), QString("0/30"));
  }
};

// These checks call the functions and the model directly, so no window is shown.
QTEST_GUILESS_MAIN(UsageTabTest)
#include "usage_tab_test.moc"
