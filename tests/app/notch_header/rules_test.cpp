// The header's rules: the limit figure and its colour, the time to a reset,
// the month chip, the tab table, the buttons' texts, the refresh arrow's
// turns, the minute tick, and the attention ring's loop.
#include "app/kit/symbols.h"
#include "app/kit/theme.h"
#include "app/notch/attention_ring.h"
#include "app/notch/notch_header.h"
#include "app/notch/notch_tabs.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace vesh::notch;
using vesh::app::LimitWindow;
using vesh::app::UsageReport;

namespace {

// The trailing 123 ms keeps every reset time off a whole second, so the rules must work from
// milliseconds rather than from rounded seconds.
constexpr qint64 kNow = 1'765'000'000'123;  // a time with milliseconds

// Builds the limit window that the rows feed in: a used percentage and an optional reset time in
// epoch milliseconds. A nullopt reset means the window has no reset.
LimitWindow window(double used, std::optional<qint64> resetsAt) {
  LimitWindow w;
  w.usedPercent = used;
  w.resetsAtMs = resetsAt;
  return w;
}

class RulesTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows pin how the text is cut. Under a minute gives none, and minutes are floored, so 7 min
  // 59.999 s reads "7m". From 60 minutes the text is hours and minutes. From 1440 minutes it is
  // days and hours with the minutes dropped, so 3000 minutes = 2880 + 120 reads "2d2h". A reset at
  // now or behind the clock also gives none.
  void timeLeft_data() {
    QTest::addColumn<qint64>("ahead");  // ms from now to the reset
    QTest::addColumn<QString>("text");  // empty: none
    QTest::newRow("59 999 ms") << qint64(59'999) << "";
    QTest::newRow("60 000 ms") << qint64(60'000) << "1m";
    QTest::newRow("seven minutes and change") << qint64(7 * 60'000 + 59'999) << "7m";
    QTest::newRow("59 minutes") << qint64(59 * 60'000) << "59m";
    QTest::newRow("one hour") << qint64(3'600'000) << "1h0m";
    QTest::newRow("125 minutes") << qint64(125 * 60'000) << "2h5m";
    QTest::newRow("1439 minutes") << qint64(1439 * 60'000) << "23h59m";
    QTest::newRow("one day") << qint64(86'400'000) << "1d0h";
    QTest::newRow("25 hours") << qint64(90'000'000) << "1d1h";
    QTest::newRow("3000 minutes") << qint64(3000 * 60'000) << "2d2h";
    QTest::newRow("12d23h") << qint64((12 * 1440 + 23 * 60 + 59) * 60'000LL) << "12d23h";
    QTest::newRow("now") << qint64(0) << "";
    QTest::newRow("in the past") << qint64(-120'000) << "";
    QTest::newRow("long past") << qint64(-90'000'000) << "";
  }
  // value_or turns "no text" into an empty string so it can be compared with the empty rows. Every
  // row also checks that a window without a reset time gives none.
  void timeLeft() {
    QFETCH(qint64, ahead);
    QFETCH(QString, text);
    const auto left = vesh::notch::timeLeft(kNow + ahead, kNow);
    QCOMPARE(left.value_or(QString()), text);
    QCOMPARE(vesh::notch::timeLeft(std::nullopt, kNow), std::nullopt);
  }

  // The figure, its text and colour as the wing shows them, through the
  // view's entry point (a QML value in, a map out).
  void wings_data() {
    // "level" names a colour that wings() maps to the theme's colour before comparing, which keeps
    // the rows readable.
    QTest::addColumn<QVariant>("window");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("left");
    const auto v = [](LimitWindow w) { return QVariant::fromValue(w); };
    QTest::newRow("no window") << QVariant() << "0%" << "green" << "idle";
    // Green runs below 70, and the level is taken from the raw value, not the shown one. So 69.9
    // prints "70%" yet stays green, and 89.99 prints "90%" yet stays amber.
    QTest::newRow("69.9") << v(window(69.9, kNow + 7 * 60'000)) << "70%" << "green" << "7m";
    QTest::newRow("70") << v(window(70, kNow + 7 * 60'000)) << "70%" << "amber" << "7m";
    QTest::newRow("89.99") << v(window(89.99, std::nullopt)) << "90%" << "amber" << "idle";
    QTest::newRow("90") << v(window(90, std::nullopt)) << "90%" << "red" << "idle";
    QTest::newRow("104, not clamped") << v(window(104, std::nullopt)) << "104%" << "red" << "idle";
    QTest::newRow("42 without a reset") << v(window(42, std::nullopt)) << "42%" << "green" << "idle";
    // A reset at or before now means the window has rolled over, so the figure drops to 0% and
    // green whatever was used. A reset one millisecond ahead keeps 95% and red, while its time
    // left, being under a minute, reads "idle".
    QTest::newRow("reset reached") << v(window(95, kNow)) << "0%" << "green" << "idle";
    QTest::newRow("reset passed") << v(window(95, kNow - 1)) << "0%" << "green" << "idle";
    QTest::newRow("reset a millisecond ahead") << v(window(95, kNow + 1)) << "95%" << "red" << "idle";
  }
  // wing() takes the window as a QVariant, as QML hands it over, and the time as a QDateTime. The
  // empty QVariant row is the "no window" case.
  void wings() {
    QFETCH(QVariant, window);
    QFETCH(QString, percent);
    QFETCH(QString, level);
    QFETCH(QString, left);
    const vesh::kit::Theme* theme = vesh::kit::Theme::instance();
    const QMap<QString, QColor> colors{{"green", theme->notchGreen}, {"amber", theme->amber}, {"red", theme->red}};
    const QVariantMap look = NotchHeaderRules().wing(window, QDateTime::fromMSecsSinceEpoch(kNow));
    QCOMPARE(look["percent"].toString(), percent);
    QCOMPARE(look["color"].value<QColor>(), colors[level]);
    QCOMPARE(look["left"].toString(), left);
  }

  // An empty QVariant means no report yet: the chip reads "MO $0" and both windows are null. The
  // month cost is rounded to whole dollars with a thousands separator, so 1234.6 gives "MO
  // $1,235".
  void reportsAndChips() {
    NotchHeaderRules rules;
    QCOMPARE(rules.monthChip(QVariant()), QStringLiteral("MO $0"));
    QVERIFY(rules.claudeWindow(QVariant()).isNull());
    QVERIFY(rules.codexWindow(QVariant()).isNull());

    UsageReport report;
    report.month.costUsd = 1234.6;
    report.claudeFiveHour = window(12, std::nullopt);
    QCOMPARE(rules.monthChip(QVariant::fromValue(report)), QStringLiteral("MO $1,235"));
    QCOMPARE(rules.claudeWindow(QVariant::fromValue(report)).value<LimitWindow>(), report.claudeFiveHour);
    QVERIFY(rules.codexWindow(QVariant::fromValue(report)).isNull());  // a report without Codex limits

    vesh::app::CodexLimits codex;
    codex.fiveHour = window(77, kNow + 60'000);
    codex.weekly = window(5, std::nullopt);
    // The Codex window is the five-hour one even when a weekly window is also set.
    report.codex = QVariant::fromValue(codex);
    QCOMPARE(rules.codexWindow(QVariant::fromValue(report)).value<LimitWindow>(), codex.fiveHour);
  }

  // Tab ids are the positions 0 to 4 in all(), and each id's title and plain symbol come from the
  // same place in the two lists. The selected symbol is either the plain name or its ".fill" form,
  // and both must resolve to an icon.
  void tabTable() {
    const QStringList titles{"Sessions", "Usage", "Servers", "Routes", "Updates"};
    const QStringList symbols{"bubble.left.and.bubble.right", "chart.bar", "server.rack", "signpost.right", "waveform"};
    NotchTabs tabs;
    QCOMPARE(tabs.all().size(), 5);
    for (int i = 0; i < 5; ++i) {
      const int tab = tabs.all()[i].toInt();
      QCOMPARE(tab, i);
      QCOMPARE(tabs.title(tab), titles[i]);
      QCOMPARE(tabs.symbol(tab, false), symbols[i]);
      // The selected form is the filled one where the symbol set has it,
      // and is always drawable.
      const QString selected = tabs.symbol(tab, true);
      QVERIFY2(selected == symbols[i] || selected == symbols[i] + ".fill", qPrintable(selected));
      QVERIFY2(vesh::kit::symbolIcon(selected), qPrintable(selected));
      QVERIFY2(vesh::kit::symbolIcon(symbols[i]), qPrintable(symbols[i]));
    }
  }

  void buttonTexts() {
    QCOMPARE(pinSymbol(false), QStringLiteral("pin"));
    QCOMPARE(pinSymbol(true), QStringLiteral("pin.fill"));
    QCOMPARE(pinTip(false), QStringLiteral("Keep open"));
    QCOMPARE(pinTip(true), QStringLiteral("Unpin"));
    QCOMPARE(muteSymbol(false), QStringLiteral("speaker.wave.2.fill"));
    QCOMPARE(muteSymbol(true), QStringLiteral("speaker.slash.fill"));
    QCOMPARE(muteTip(false), QStringLiteral("Mute spoken updates"));
    QCOMPARE(muteTip(true), QStringLiteral("Unmute spoken updates"));
    QCOMPARE(claudeWingTip(), QStringLiteral("Claude Code's 5-hour window, estimated from local transcripts"));
    QCOMPARE(codexWingTip(), QStringLiteral("Codex's 5-hour window"));
    QCOMPARE(NotchHeaderRules::settingsPage(), 6);
    // Every pin and mute symbol must resolve to a drawable icon, not merely be the expected name.
    for (const QString& s : {pinSymbol(false), pinSymbol(true), muteSymbol(false), muteSymbol(true)})
      QVERIFY2(vesh::kit::symbolIcon(s), qPrintable(s));
  }

  // Steps: "tap", "start" (a refresh begins), "end"; after each, the turns.
  void refreshTurns_data() {
    // Each "tap" and each "start" adds one turn, and "end" adds none. So a tap that starts a scan
    // counts twice (the tap, then the start), and a tap during a running scan adds one more on top
    // of that scan's start.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("turns");
    QTest::newRow("a tap that starts a scan turns twice")
        << QStringList{"tap", "start", "end"} << QList<int>{1, 2, 2};
    QTest::newRow("a tap during a scan turns once") << QStringList{"start", "tap", "end"} << QList<int>{1, 2, 2};
    QTest::newRow("the store's own refresh turns once") << QStringList{"start", "end", "start", "end"}
                                                        << QList<int>{1, 1, 2, 2};
    QTest::newRow("taps add up") << QStringList{"tap", "tap", "tap"} << QList<int>{1, 2, 3};
  }
  // The number of turnsChanged signals must equal the final turn count, and an "end" step must
  // leave the count where it was.
  void refreshTurns() {
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, turns);
    RefreshTurns arrow;
    QSignalSpy changed(&arrow, &RefreshTurns::turnsChanged);
    for (qsizetype i = 0; i < steps.size(); ++i) {
      if (steps[i] == "tap") arrow.tap();
      if (steps[i] == "start") arrow.setSpinning(true);
      if (steps[i] == "end") arrow.setSpinning(false);
      QCOMPARE(arrow.turns(), turns[i]);
    }
    QCOMPARE(changed.count(), turns.last());
  }

  // Made by QML while a refresh already runs: the first value turns nothing.
  void theFirstValueDoesNotTurn() {
    // classBegin and componentComplete bracket the spinning change the way QML creation does. A
    // refresh already running when the arrow is made therefore adds no turn; only the next
    // false-to-true change after completion counts.
    RefreshTurns arrow;
    arrow.classBegin();
    arrow.setSpinning(true);
    arrow.componentComplete();
    QCOMPARE(arrow.turns(), 0);
    arrow.setSpinning(false);
    arrow.setSpinning(true);
    QCOMPARE(arrow.turns(), 1);
  }

  void msToNextMinute_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("next");
    // 1'765'000'020'000 is a whole multiple of 60 000, so exactly on the minute the wait is a full
    // minute, never zero.
    QTest::newRow("on the minute") << qint64(1'765'000'020'000) << 60'000;
    QTest::newRow("a millisecond in") << qint64(1'765'000'020'001) << 59'999;
    QTest::newRow("a millisecond before") << qint64(1'765'000'079'999) << 1;
    // One millisecond before the epoch lies 1 ms before the minute that starts at 0, so times
    // before 1970 count from the minute below them rather than rounding toward zero.
    QTest::newRow("before 1970") << qint64(-1) << 1;
  }
  void msToNextMinute() {
    QFETCH(qint64, ms);
    QFETCH(int, next);
    QCOMPARE(MinuteTicker::msToNextMinute(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)), next);
  }

  // With a clock 60 ms before a minute, the ticker reads it at once and
  // again just after the minute begins, and only when running.
  void theTickerFollowsTheMinute() {
    // The clock starts 60 ms before a minute boundary (base + 60 = 1'765'000'080'000, a multiple
    // of 60 000) and moves with real time through the elapsed timer. The ticker's second read must
    // therefore come just after that boundary and fall in the new minute.
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 base = 1'765'000'079'940;
    // The clock is static. It is cleared after the block, when the ticker is already destroyed and
    // before the timer the lambda captures goes out of scope.
    MinuteTicker::setClock([&] { return QDateTime::fromMSecsSinceEpoch(base + elapsed.elapsed(), Qt::UTC); });
    {
      MinuteTicker ticker;
      QVERIFY(ticker.running());
      QVERIFY(ticker.now().toMSecsSinceEpoch() < base + 60);
      QTRY_VERIFY_WITH_TIMEOUT(ticker.now().toMSecsSinceEpoch() >= base + 60, 60'000);
      QCOMPARE(ticker.now().toMSecsSinceEpoch() / 60'000, (base + 60) / 60'000);

      // While stopped, now() stays frozen even though the clock keeps moving.
      ticker.setRunning(false);
      const QDateTime stopped = ticker.now();
      QTest::qWait(100);
      QCOMPARE(ticker.now(), stopped);
      ticker.setRunning(true);  // reads the clock again at once
      QVERIFY(ticker.now() > stopped);
    }
    MinuteTicker::setClock({});
  }

  // The ring: small and bright for 0.04 s, then an ease-out swell to 1.45
  // times the mark's size while it fades to nothing, then rest until 5.04 s.
  void ringLoop_data() {
    // The swell lasts 1.2 s, from 0.04 to 1.24, with opacity falling from 0.9. The loop repeats
    // every 5.04 s, so the third ring starts at 10.08 and its swell ends at 2 × 5.04 + 1.24 =
    // 11.32.
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("opacity");
    QTest::newRow("shown") << 0.0 << 0.5 << 0.9;
    QTest::newRow("just before the swell") << 0.039 << 0.5 << 0.9;
    QTest::newRow("swell begins") << 0.04 << 0.5 << 0.9;
    QTest::newRow("swell ends") << 1.24 << 1.45 << 0.0;
    QTest::newRow("resting") << 3.0 << 1.45 << 0.0;
    QTest::newRow("end of the rest") << 5.039 << 1.45 << 0.0;
    QTest::newRow("next ring") << 5.04 << 0.5 << 0.9;
    QTest::newRow("third ring ends") << 2 * 5.04 + 1.24 << 1.45 << 0.0;
  }
  void ringLoop() {
    QFETCH(double, t);
    QFETCH(double, scale);
    QFETCH(double, opacity);
    const RingLook look = ringLook(t);
    // Values are compared within 1e-6 because times such as 2 × 5.04 + 1.24 are not exact in
    // double arithmetic.
    QVERIFY2(std::abs(look.scale - scale) < 1e-6, qPrintable(QString::number(look.scale)));
    QVERIFY2(std::abs(look.opacity - opacity) < 1e-6, qPrintable(QString::number(look.opacity)));
  }

  // In 0.01 s steps across the swell, the scale never falls and the opacity never rises. At half
  // the 1.2 s swell, the scale must already be past 0.975, half-way from 0.5 to 1.45; a linear
  // swell would only just reach that point.
  void theSwellEasesOut() {
    RingLook previous = ringLook(0.04);
    for (double t = 0.05; t <= 1.24; t += 0.01) {
      const RingLook look = ringLook(t);
      QVERIFY(look.scale >= previous.scale && look.opacity <= previous.opacity);
      previous = look;
    }
    // Ease-out: past half-way in size at half the time.
    QVERIFY(ringLook(0.04 + 0.6).scale > 0.5 + 0.95 / 2);
  }
};

}  // namespace

QTEST_MAIN(RulesTest)
#include "rules_test.moc"
