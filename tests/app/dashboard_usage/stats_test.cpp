// The usage page's figures, the cards' rules, the sessions table's order and
// selection, the rows' status and the board, over small made-up reports.
#include "app/dashboard/usage/board.h"
#include "app/dashboard/usage/session_row.h"
#include "app/dashboard/usage/sessions_table.h"
#include "app/dashboard/usage/usage_cards.h"
#include "app/dashboard/usage/usage_stats.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

using namespace vesh;
using namespace vesh::dashboard;

namespace {

// Locale for every label and title the tests compare, so "Apr 4 – 7" and "Mon, Jun 30" read the
// same on any machine.
const QString kLocale = QStringLiteral("en_US");

// `count` days ending on `last`, each with cost base + i and i * 1000 tokens.
VeshUsageReport report(int count, QDate last = QDate(2025, 6, 30)) {
  VeshUsageReport r;
  for (int i = 0; i < count; ++i) {
    VeshDayUsage d;
    // Day i sits count - 1 - i days before last, so the newest day is the vector's back. With
    // count 180 and last June 30, day 0 is January 2.
    d.day = kit::dayKey(last.addDays(i - count + 1)).toStdString();
    d.cost_usd = 1.0 + i;
    d.claude_tokens = std::uint64_t(i) * 1000;
    d.codex_tokens = 10;
    // Each day reads 50 of its 100 prompt tokens from cache, which the tests expect as a rate of
    // 0.5.
    d.cache_read_tokens = 50;
    d.prompt_tokens = 100;
    r.days.push_back(d);
  }
  // The month's rate, 0.25, differs from the days' 0.5, so a test can tell when the fallback to it
  // is taken.
  r.month.cache_hit_rate = 0.25;
  return r;
}

// Midday of the report's last day serves as "now", so the periods end on that day.
QDateTime noon(QDate d) { return QDateTime(d, QTime(12, 0)); }

// Setting TZ and calling tzset makes local-time conversions in this process follow the named zone.
// The daylight-saving expectations hold only for a zone with Berlin's rules.
void setZone(const char* zone) {
  qputenv("TZ", zone);
  ::tzset();
}

// The agent follows the key: keys starting with "codex" give Codex, any other gives Claude.
// lastUpdate is the text a failed session's status line shows, and pending adds an empty approval
// request.
app::Session live(const QString& key, app::SessionStatus status, bool pending = false) {
  app::Session s;
  s.key = key;
  s.agent = key.startsWith(u"codex") ? "Codex" : "Claude";
  s.name = "proj";
  s.cwd = "/work/proj";
  s.status = status;
  s.lastUpdate = "stopped: quota";
  s.lastEventMs = 5;
  if (pending) s.pending = app::PendingApproval{};
  return s;
}

// A usage record with fixed figures: 1000 input plus 200 output tokens, which the board shows as a
// total of 1200, and a cost of 2.5.
VeshSessionUsage record(const std::string& id, std::int64_t lastMs, AgentKind agent = AgentKind::ClaudeCode) {
  VeshSessionUsage u;
  u.id = id;
  u.agent = agent;
  u.title = "title " + id;
  u.cwd = "/work/" + id;
  u.model = "claude-sonnet-4-5";
  u.last_ms = lastMs;
  u.cost_usd = 2.5;
  u.tokens.input = 1000;
  u.tokens.output = 200;
  return u;
}

// A table row with only the fields the sort and selection tests read; the others keep their
// defaults.
app::SessionUsage row(const QString& id, qint64 lastMs, double cost, quint64 total) {
  app::SessionUsage r;
  r.id = id;
  r.lastMs = lastMs;
  r.costUsd = cost;
  r.tokens.total = total;
  return r;
}

// Maps a permutation of row indices back to ids, so orders compare as readable lists.
QStringList ids(const QList<app::SessionUsage>& rows, const std::vector<int>& order) {
  QStringList out;
  for (int i : order) out << rows[i].id;
  return out;
}

}  // namespace

// Each private slot is one QtTest test, run in declaration order. A slot ending in _data feeds
// rows to the slot of the same name.
class StatsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every other slot, so each date conversion in this class uses Berlin time.
  void initTestCase() { setZone("Europe/Berlin"); }

  // Which days make the two periods, for each preset and custom ranges.
  void periods() {
    struct Case {
      const char* name;
      int days;
      kit::UsageRange range;
      std::optional<kit::DayRange> custom;
      std::size_t current, previous;
      std::string firstCurrent;  // empty: none
      QString caption;
    };
    const QDate last(2025, 6, 30);
    // For 180 days ending June 30, 3M takes the last 90 days from April 2 and the 90 before them.
    // 6M and 1Y both take all 180 days from January 2 and leave nothing for the previous period.
    // With 120 days, 3M leaves only 30 earlier days. A custom range gets a previous period of its
    // own length and its own caption.
    const Case cases[] = {
        {"3M over 180 days", 180, kit::UsageRange::threeMonths, {}, 90, 90, "2025-04-02",
         "Compared with the previous 3M"},
        {"6M over 180 days", 180, kit::UsageRange::sixMonths, {}, 180, 0, "2025-01-02",
         "Compared with the previous 6M"},
        {"1Y over 180 days", 180, kit::UsageRange::year, {}, 180, 0, "2025-01-02", "Compared with the previous 1Y"},
        {"3M over 120 days", 120, kit::UsageRange::threeMonths, {}, 90, 30, "2025-04-02",
         "Compared with the previous 3M"},
        {"custom inside", 180, kit::UsageRange::threeMonths, kit::DayRange(QDate(2025, 6, 21), QDate(2025, 6, 30)), 10,
         10, "2025-06-21", "Compared with the period before"},
        {"custom with no day of the report", 180, kit::UsageRange::sixMonths,
         kit::DayRange(QDate(2024, 1, 1), QDate(2024, 1, 9)), 0, 0, "", "Compared with the period before"},
        {"no report", 0, kit::UsageRange::threeMonths, {}, 0, 0, "", "Compared with the previous 3M"},
    };
    for (const Case& c : cases) {
      const VeshUsageReport r = report(c.days, last);
      // A report of zero days is passed as a null pointer, which must still give empty periods and
      // the preset's caption.
      const auto s = UsageStats::compute(c.days ? &r : nullptr, c.range, c.custom, noon(last), kLocale);
      QVERIFY2(s.current.size() == c.current, c.name);
      QVERIFY2(s.previous.size() == c.previous, c.name);
      QCOMPARE(s.caption, c.caption);
      if (!c.firstCurrent.empty()) QCOMPARE(s.current.front().day, c.firstCurrent);
      // The previous period ends exactly where the current one begins, so both point into the one
      // contiguous array of days.
      if (!s.previous.empty()) QCOMPARE(&s.previous.back() + 1, &s.current.front());
    }
  }

  // Totals, changes with and without a previous period, and the rate's
  // fallbacks to the month's rate and to 0.
  void totalsChangesAndRates() {
    const VeshUsageReport r = report(180);
    const auto three = UsageStats::compute(&r, kit::UsageRange::threeMonths, {}, noon(QDate(2025, 6, 30)), kLocale);
    // Days 90..179 against 0..89: costs 1+i, tokens 1000i + 10.
    double now = 0, before = 0;
    // Current cost is 90 + (90 + 179) * 90 / 2 = 12195 and previous is 90 + 4005 = 4095, so the
    // spend change is 8100 / 4095 * 100, about 197.8%.
    for (int i = 90; i < 180; ++i) now += 1.0 + i;
    for (int i = 0; i < 90; ++i) before += 1.0 + i;
    QCOMPARE(three.now.cost, now);
    QCOMPARE(three.before.cost, before);
    QCOMPARE(three.spendChange, (now - before) / before * 100);
    QCOMPARE(three.tokenChange, (double(three.now.tokens) - double(three.before.tokens)) / double(three.before.tokens) * 100);
    // Both periods read 50 of 100 prompt tokens every day, so the rate is 0.5 and unchanged
    // against the previous 0.5.
    QCOMPARE(three.rate, 0.5);
    QCOMPARE(three.rateChange, 0.0);

    // No previous period: changes 0; the rate change is against the month.
    const auto six = UsageStats::compute(&r, kit::UsageRange::sixMonths, {}, noon(QDate(2025, 6, 30)), kLocale);
    // 6M has no previous period, so both changes are 0. The rate is compared with the month's 0.25
    // instead, giving (0.5 - 0.25) * 100 = 25 points.
    QCOMPARE(six.spendChange, 0.0);
    QCOMPARE(six.tokenChange, 0.0);
    QCOMPARE(six.previousRate, 0.25);
    QCOMPARE(six.rateChange, 25.0);

    // A previous period with no spend or tokens is no division by zero.
    VeshUsageReport idle = report(180);
    // Each of the 90 oldest days is replaced by a value holding only its day key, so every figure
    // there, prompt tokens included, is zero.
    for (int i = 0; i < 90; ++i) idle.days[std::size_t(i)] = VeshDayUsage{idle.days[std::size_t(i)].day};
    const auto quiet = UsageStats::compute(&idle, kit::UsageRange::threeMonths, {}, noon(QDate(2025, 6, 30)), kLocale);
    QCOMPARE(quiet.spendChange, 0.0);
    QCOMPARE(quiet.tokenChange, 0.0);
    // The empty previous period has no rate of its own, so the month's 0.25 is used.
    QCOMPARE(quiet.previousRate, 0.25);

    // No report: everything 0, no peak, no buckets.
    const auto none = UsageStats::compute(nullptr, kit::UsageRange::sixMonths, {}, noon(QDate(2025, 6, 30)), kLocale);
    // With no report every figure is 0, there is no peak and no buckets.
    QCOMPARE(none.rate, 0.0);
    QCOMPARE(none.rateChange, 0.0);
    QVERIFY(!none.peak);
    QVERIFY(none.buckets.empty());
    QCOMPARE(none.rateFloor, 0.0);
  }

  void peakDayOldestWinsATie() {
    VeshUsageReport r = report(5);
    for (auto& d : r.days) d.cost_usd = 1;
    r.days[1].cost_usd = 7;
    r.days[3].cost_usd = 7;
    // Days 1 and 3 tie at 7, and the lower index, the older day, wins.
    QCOMPARE(peakDay(r.days), &r.days[1]);
    r.days[4].cost_usd = 7.0001;
    // A margin of 0.0001 is enough to make day 4 the peak; an empty list gives null.
    QCOMPARE(peakDay(r.days), &r.days[4]);
    QVERIFY(!peakDay({}));
  }

  void bucketsTable() {
    struct Case {
      int n, target;
      std::size_t buckets, size, leftOut;
    };
    // Each case's bucket size is n / target rounded up, with as many whole buckets as fit. 90 days
    // at 24 give size 4, 22 buckets and 2 days left over; 25 days give 12 buckets of 2 and 1 over.
    // A target of 0 or below gives one bucket holding every day.
    const Case cases[] = {
        {0, 24, 0, 0, 0},  {1, 24, 1, 1, 0},   {24, 24, 24, 1, 0}, {25, 24, 12, 2, 1},
        {90, 24, 22, 4, 2}, {180, 24, 22, 8, 4}, {10, 0, 1, 10, 0}, {10, -3, 1, 10, 0},
    };
    for (const Case& c : cases) {
      const VeshUsageReport r = report(c.n);
      const auto b = buckets(r.days, c.target);
      const QByteArray name = QByteArray::number(c.n) + " days, target " + QByteArray::number(c.target);
      QVERIFY2(b.size() == c.buckets, name);
      if (b.empty()) continue;
      for (const auto& bucket : b) QVERIFY2(bucket.size() == c.size, name);
      // Oldest first, contiguous, ending with the newest day.
      QVERIFY2(b.front().data() == r.days.data() + c.leftOut, name);
      QVERIFY2(&b.back().back() == &r.days.back(), name);
    }
  }

  // Bucket series: the 3M card's 22 points of 4 days, labels, the floor.
  void bucketSeriesAndFloor() {
    const VeshUsageReport r = report(180);
    // The 90-day period splits into 22 buckets of 4 with 2 days left over.
    const auto s = UsageStats::compute(&r, kit::UsageRange::threeMonths, {}, noon(QDate(2025, 6, 30)), kLocale);
    QCOMPARE(s.buckets.size(), std::size_t(22));
    const auto& first = s.buckets.front();
    // The 2 oldest days of the period are in no bucket.
    QCOMPARE(first.date, QDateTime(QDate(2025, 4, 4), QTime(0, 0)));
    QCOMPARE(first.spend, (1.0 + 92) + (1.0 + 93) + (1.0 + 94) + (1.0 + 95));
    // Claude tokens 92000 + 93000 + 94000 + 95000 plus 10 Codex tokens on each of the 4 days.
    QCOMPARE(first.tokens, double(92 + 93 + 94 + 95) * 1000 + 40);
    QCOMPARE(first.label, QStringLiteral("Apr 4 – 7"));
    // The bucket's peak is its costliest day, day 95 at cost 96, checked by its address in the
    // report.
    QCOMPARE(first.peak, &r.days[95]);
    QCOMPARE(s.buckets.back().label, QStringLiteral("Jun 27 – 30"));

    // One-day buckets are titled by their day.
    const VeshUsageReport week = report(7);
    // Seven days against the bucket target give buckets of one day each.
    const auto w = UsageStats::compute(&week, kit::UsageRange::sixMonths, {}, noon(QDate(2025, 6, 30)), kLocale);
    QCOMPARE(w.buckets.size(), std::size_t(7));
    QCOMPARE(w.buckets.back().label, QStringLiteral("Mon, Jun 30"));

    struct Floor {
      double lowest, floor;
    };
    // The floor lies about four points under the lowest day's rate, in whole points and never
    // below 0: 61.5% gives 57, 90% gives 86, while 4% and 3.99% give 0.
    for (const Floor f : {Floor{0.615, 57}, Floor{0.0399, 0}, Floor{0.04, 0}, Floor{0.9, 86}, Floor{0.0, 0}}) {
      VeshUsageReport fr = report(3);
      for (auto& d : fr.days) {
        d.prompt_tokens = 1000;
        d.cache_read_tokens = 900;
      }
      // Day 1's read tokens out of 1000 prompt tokens set its rate to lowest; the other two days
      // stay at 0.9.
      fr.days[1].cache_read_tokens = std::uint64_t(std::llround(f.lowest * 1000));
      const auto fs = UsageStats::compute(&fr, kit::UsageRange::sixMonths, {}, noon(QDate(2025, 6, 30)), kLocale);
      QCOMPARE(fs.rateFloor, f.floor);
    }
  }

  // Keys parse strictly to local midnight; anything else is "now".
  void dayKeys() {
    const QDateTime now = noon(QDate(2025, 6, 30));
    struct Case {
      const char* key;
      bool parses;
    };
    // Accepted only: a four-digit year, two-digit month and day, a date that exists (2024 is a
    // leap year, 2025 is not), and nothing before or after.
    for (const Case c : {Case{"2025-03-14", true}, Case{"2024-02-29", true}, Case{"2025-02-29", false},
                         Case{"2025-3-14", false}, Case{"2025-03-14T00:00", false}, Case{" 2025-03-1", false},
                         Case{"2025/03/14", false}, Case{"", false}, Case{"abcd-ef-gh", false},
                         Case{"+025-03-14", false}}) {
      QVERIFY2(parseDayKey(c.key).has_value() == c.parses, c.key);
      const QDateTime d = dayDate(c.key, now);
      if (c.parses) {
        QCOMPARE(d.time(), QTime(0, 0));
        // A parsed key lands at local midnight and converts back to the very same key.
        QCOMPARE(kit::dayKey(d.date()).toStdString(), std::string(c.key));
      } else {
        // Any key that fails to parse gives now unchanged.
        QCOMPARE(d, now);
      }
    }
    QCOMPARE(dayTitle("2025-01-06", now, kLocale), QStringLiteral("Mon, Jan 6"));
    // A title for an unreadable key falls back to now's day.
    QCOMPARE(dayTitle("nonsense", now, kLocale), QStringLiteral("Mon, Jun 30"));
  }

  // A day of a clock change is one local day: 23 hours in spring, 25 in
  // autumn, each starting at its local midnight.
  void daylightSavingDays() {
    const QDateTime now = noon(QDate(2025, 6, 30));
    const QDateTime spring = dayDate("2025-03-30", now);
    QCOMPARE(spring.time(), QTime(0, 0));
    // Berlin is one hour ahead of UTC before the spring change, so local midnight of March 30 is
    // 23:00 UTC on March 29.
    QCOMPARE(spring.toMSecsSinceEpoch(), QDateTime(QDate(2025, 3, 29), QTime(23, 0), Qt::UTC).toMSecsSinceEpoch());
    // Clocks skip an hour that night, so the day lasts 23 hours; October 26 gains an hour and
    // lasts 25.
    QCOMPARE(spring.secsTo(dayDate("2025-03-31", now)), 23 * 3600);
    QCOMPARE(dayDate("2025-10-26", now).secsTo(dayDate("2025-10-27", now)), 25 * 3600);
  }

  void changeChip() {
    struct Case {
      double value;
      bool bad, up;
      const char* text;
    };
    // A rise counts as bad only from 0.05 up; up holds for 0 and above. The text is the magnitude
    // rounded to whole percent, so -12.3 reads "12%" with up false, and 150.6 reads "151%".
    const Case cases[] = {{0.04, false, true, "0%"},   {-12.3, false, false, "12%"}, {12.3, true, true, "12%"},
                          {0.05, true, true, "0%"},    {-0.05, false, false, "0%"},  {0.0, false, true, "0%"},
                          {0.0499, false, true, "0%"}, {150.6, true, true, "151%"}};
    for (const Case& c : cases) {
      const ChipLook look = chipLook(c.value);
      QVERIFY2(look.bad == c.bad && look.up == c.up, QByteArray::number(c.value));
      QCOMPARE(look.text, QString::fromLatin1(c.text));
    }
  }

  // The growth chart's last point is the period's total; the daily average
  // keeps its fraction for the card to drop; tips name the day.
  void largeCharts() {
    const VeshUsageReport r = report(180);
    const QDateTime now = noon(QDate(2025, 6, 30));
    for (auto range : {kit::UsageRange::threeMonths, kit::UsageRange::sixMonths}) {
      const auto s = UsageStats::compute(&r, range, {}, now, kLocale);
      // runningSpend accumulates each day's cost, so its last point equals the period total.
      const auto growth = runningSpend(s.current, now);
      QCOMPARE(growth.size(), s.current.size());
      QCOMPARE(growth.back().value, s.now.cost);
      // The newest day, 179, has 179000 Claude tokens plus 10 Codex tokens.
      QCOMPARE(dailyTokens(s.current, now).back().value, double(179 * 1000 + 10));
    }
    VeshUsageReport three = report(3);
    three.days[0].claude_tokens = 999;
    three.days[1].claude_tokens = 1000;
    three.days[2].claude_tokens = 999;
    for (auto& d : three.days) d.codex_tokens = 0;
    // (999 + 1000 + 999) / 3 = 999.333..., kept with its fraction.
    QVERIFY(std::abs(dailyAverage(three.days) - 999.3333) < 0.001);
    QCOMPARE(dailyAverage({}), 0.0);

    // The three days are June 28 to 30 costing 1, 2 and 3. Index 1 is June 29: $3.00 spent so far
    // and $2.00 that day.
    const Tip spend = spendTip(three.days, 1, now, kLocale);
    QCOMPARE(spend.title, QStringLiteral("Sun, Jun 29"));
    QCOMPARE(spend.rows.at(0), std::pair(QStringLiteral("Spent so far"), QStringLiteral("$3.00")));
    QCOMPARE(spend.rows.at(1), std::pair(QStringLiteral("That day"), QStringLiteral("$2.00")));
    const Tip tokens = tokensTip(three.days, 1, now, kLocale);
    QCOMPARE(tokens.rows.size(), std::size_t(3));
    // Day 1 has exactly 1000 tokens once Codex tokens are zeroed, shown as "1k".
    QCOMPARE(tokens.rows.at(0).second, QStringLiteral("1k"));
    // An index past the last day gives a tip with no rows.
    QVERIFY(spendTip(three.days, 3, now, kLocale).rows.empty());
  }

  void sparkCardPoints() {
    struct Case {
      std::optional<int> hovered;
      int count;
      std::optional<int> active;
    };
    // A hovered index counts only inside 0..count-1; a negative or too large index, or none, gives
    // no active point.
    for (const Case& c : {Case{{}, 5, {}}, Case{0, 5, 0}, Case{4, 5, 4}, Case{5, 5, {}}, Case{-1, 5, {}},
                          Case{0, 1, 0}, Case{1, 1, {}}, Case{0, 0, {}}})
      QCOMPARE(activeIndex(c.hovered, c.count), c.active);
    const QDateTime now = noon(QDate(2025, 6, 30));
    // With nothing to draw, two points one day apart end at now and sum to 0.
    const auto flat = flatPoints(now);
    QCOMPARE(flat.size(), std::size_t(2));
    QCOMPARE(flat[0].date.secsTo(flat[1].date), 86'400);
    QCOMPARE(flat[1].date, now);
    QCOMPARE(flat[0].value + flat[1].value, 0.0);
  }

  // Stable both ways, equal keys reversed when ascending, NaN costs last.
  void sorting() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // a and c tie on date and cost, d and f tie on date, b, c and f tie on tokens, and b and e
    // have NaN costs.
    const QList<app::SessionUsage> rows{row("a", 30, 5.0, 100), row("b", 10, nan, 300), row("c", 30, 5.0, 300),
                                        row("d", 20, 9.0, 200), row("e", 40, nan, 50),  row("f", 20, 1.0, 300)};
    const std::span<const app::SessionUsage> span(rows.constData(), std::size_t(rows.size()));
    struct Case {
      SortKey key;
      bool ascending;
      QStringList order;
    };
    // Descending keeps tied rows in input order (a before c); ascending reads the descending order
    // backwards, so ties come reversed (c before a). In spend order the NaN rows b and e stay at
    // the end both ways, also reversed when ascending.
    const Case cases[] = {
        {SortKey::date, false, {"e", "a", "c", "d", "f", "b"}},
        {SortKey::date, true, {"b", "f", "d", "c", "a", "e"}},
        {SortKey::spend, false, {"d", "a", "c", "f", "b", "e"}},
        {SortKey::spend, true, {"f", "c", "a", "d", "e", "b"}},
        {SortKey::tokens, false, {"b", "c", "f", "d", "a", "e"}},
        {SortKey::tokens, true, {"e", "a", "d", "f", "c", "b"}},
    };
    for (const Case& c : cases) QCOMPARE(ids(rows, sortedOrder(span, c.key, c.ascending)), c.order);
  }

  void sortSymbols() {
    // The active column shows one chevron for its direction and is flagged active; any other
    // column shows both chevrons, inactive.
    QCOMPARE(sortSymbol(SortKey::date, SortKey::date, false), (SortSymbol{"chevron.down", true}));
    QCOMPARE(sortSymbol(SortKey::date, SortKey::date, true), (SortSymbol{"chevron.up", true}));
    QCOMPARE(sortSymbol(SortKey::spend, SortKey::date, false), (SortSymbol{"chevron.up.chevron.down", false}));
  }

  // The model: the sort buttons, the 200-row cut, compact and narrow
  // widths, selection.
  void tableModel() {
    SessionsTableModel model;
    QVERIFY(!model.compact() && !model.narrow());
    struct Width {
      double width;
      bool compact;
      bool narrow;
    };
    // Compact applies below 900 and narrow below 760, both strictly: 899.5 is compact and 900 is
    // not, 759.5 is narrow and 760 is not.
    for (const Width w : {Width{899.5, true, false}, Width{900, false, false}, Width{759.5, true, true},
                          Width{760, true, false}, Width{0, true, true}, Width{1400, false, false}}) {
      model.setWidth(w.width);
      QCOMPARE(model.compact(), w.compact);
      QCOMPARE(model.narrow(), w.narrow);
    }

    QList<app::SessionUsage> rows;
    // Row si has date i, cost 250 - i and i % 7 tokens, so the date and cost orders are exact
    // opposites.
    for (int i = 0; i < 250; ++i) rows << row(QString("s%1").arg(i), i, 250 - i, quint64(i % 7));
    model.setRecords(rows);
    // Only 200 of the 250 records become rows; by date, newest first, s249 leads.
    QCOMPARE(model.rowCount(), 200);
    QCOMPARE(model.data(model.index(0), SessionsTableModel::IdRole).toString(), QStringLiteral("s249"));

    // Pressing a new column sorts it descending, so s0 with cost 250 leads. Pressing it again
    // turns it ascending; pressing another column starts that one descending.
    model.press(int(SortKey::spend));
    QCOMPARE(model.sort(), SortKey::spend);
    QVERIFY(!model.ascending());
    QCOMPARE(model.data(model.index(0), SessionsTableModel::IdRole).toString(), QStringLiteral("s0"));
    model.press(int(SortKey::spend));
    QVERIFY(model.ascending());
    QCOMPARE(model.data(model.index(0), SessionsTableModel::IdRole).toString(), QStringLiteral("s249"));
    model.press(int(SortKey::date));
    QCOMPARE(model.sort(), SortKey::date);
    QVERIFY(!model.ascending());

    QSignalSpy selection(&model, &SessionsTableModel::selectionChanged);
    model.setAllSelected(true);
    // Selecting all counts all 250 records, not only the 200 shown rows.
    QCOMPARE(model.selectedCount(), 250);
    QVERIFY(model.allSelected());
    model.setSelected("s3", false);
    QVERIFY(!model.allSelected());
    QVERIFY(!model.data(model.index(246), SessionsTableModel::SelectedRole).toBool());
    model.clearSelection();
    QCOMPARE(model.selectedCount(), 0);
    // Each of the three calls above sends one selectionChanged.
    QCOMPARE(selection.count(), 3);

    // Ids of rows that left still count towards the header box.
    model.setSelected("s1", true);
    model.setSelected("gone", true);
    model.setRecords({rows[1], rows[2]});
    // Two selected ids, s1 and "gone", against two rows make the header box read as all selected,
    // although s2 was never selected.
    QVERIFY(model.allSelected());

    // No rows: the header box stays off.
    model.setRecords({});
    model.clearSelection();
    // With no rows, selecting all selects nothing and the header box stays off; the empty text is
    // the loading message.
    model.setAllSelected(true);
    QVERIFY(!model.allSelected());
    QCOMPARE(model.selectedCount(), 0);
    QCOMPARE(model.emptyText(), QStringLiteral("Reading your sessions…"));
  }

  // New records are matched to the rows by id: rows move, come and go and
  // change in place, never through a reset, and end in the new order.
  // Each case: the ids shown (by date, newest first) before and after, and
  // the ids whose cost changed.
  void tableFollowsNewRecordsInPlace_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("same") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << QStringList{};
    QTest::newRow("one changes") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << QStringList{"b"};
    QTest::newRow("a new one on top") << QStringList{"a", "b"} << QStringList{"n", "a", "b"} << QStringList{};
    QTest::newRow("one leaves") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << QStringList{"c"};
    QTest::newRow("the last moves up") << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"}
                                       << QStringList{"c"};
    QTest::newRow("reversed, one new") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "x", "c", "b", "a"}
                                       << QStringList{"a", "d"};
    QTest::newRow("all new") << QStringList{"a", "b"} << QStringList{"c", "d"} << QStringList{};
    QTest::newRow("from none") << QStringList{} << QStringList{"a"} << QStringList{};
    QTest::newRow("to none") << QStringList{"a", "b"} << QStringList{} << QStringList{};
  }
  void tableFollowsNewRecordsInPlace() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, changed);
    // Newest first: a row's date is its place from the end.
    auto records = [](const QStringList& order, const QStringList& changed) {
      QList<app::SessionUsage> out;
      for (int i = 0; i < order.size(); ++i)
        out << row(order[i], 1000 * (order.size() - i), changed.contains(order[i]) ? 9.5 : 1.0, 10);
      // Records reach the model oldest first, so the table has to sort them itself.
      std::reverse(out.begin(), out.end());  // the caller's order is not the table's
      return out;
    };
    SessionsTableModel model;
    // The tester checks every insert, remove and move signal against the row counts and fails the
    // test on any mismatch.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecords(records(before, {}));
    // The spies attach after the first fill, so they record only the update.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setRecords(records(after, changed));
    QCOMPARE(resets.count(), 0);
    QStringList shown;
    for (int r = 0; r < model.rowCount(); ++r)
      shown << model.data(model.index(r), SessionsTableModel::IdRole).toString();
    QCOMPARE(shown, after);
    QStringList touched;
    // Ids are read at the indices the dataChanged signals carried, after the update has finished.
    for (const auto& args : changes) touched << model.data(args.at(0).toModelIndex(), SessionsTableModel::IdRole).toString();
    touched.sort();
    // Rows that stay and whose figures (date or cost) differ, and only those.
    const auto old = records(before, {}), next = records(after, changed);
    QStringList expected;
    for (const auto& r : next)
      for (const auto& o : old)
        if (o.id == r.id && !(o == r)) expected << r.id;
    expected.sort();
    QCOMPARE(touched, expected);
  }

  void rowStatusTable() {
    using S = app::SessionStatus;
    struct Case {
      const char* name;
      std::optional<app::Session> live;
      RowStatus status;
    };
    // With no live session all three fields are off. NeedsYou with nothing pending sets the first
    // and third fields with no status; with a request pending, the status is NeedsYou and the
    // third field stays set. Other statuses carry only the status.
    const Case cases[] = {
        {"no live session", std::nullopt, {false, std::nullopt, false}},
        {"needs you, nothing pending", live("claude-code:a", S::NeedsYou), {true, std::nullopt, true}},
        {"needs you, a request pending", live("claude-code:a", S::NeedsYou, true), {false, S::NeedsYou, true}},
        {"failed", live("claude-code:a", S::Failed), {false, S::Failed, false}},
        {"working", live("claude-code:a", S::Working), {false, S::Working, false}},
        {"done", live("claude-code:a", S::Done), {false, S::Done, false}},
    };
    for (const Case& c : cases) QVERIFY2(rowStatus(c.live) == c.status, c.name);
    QCOMPARE(shortId("abcd"), QStringLiteral("abcd"));
    // shortId keeps the first six characters; shorter ids stay whole.
    QCOMPARE(shortId("0123456789"), QStringLiteral("012345"));
  }

  // "Open folder" opens only a folder that exists.
  void openFolderRefusesWhatIsNoFolder() {
    // The test needs a writable scratch folder named by VESH_TEST_DIR.
    const QString scratch = qEnvironmentVariable("VESH_TEST_DIR");
    QVERIFY(!scratch.isEmpty());
    QFile file(scratch + "/plain-file");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Refused: an empty path, a missing path, a plain file, a relative path, and a string with
    // quotes and semicolons that names no folder.
    for (const QString& path : {QString(), scratch + "/missing", scratch + "/plain-file", QStringLiteral("relative/dir"),
                                QStringLiteral("x'; touch $HOME/pwned; '")})
      QVERIFY2(!openFolder(path), qPrintable(path));
    // Nothing was opened yet: the log is absent or empty.
    QVERIFY(QFile(qEnvironmentVariable("VESH_TEST_OPEN_LOG")).size() <= 0);
    QVERIFY(openFolder(scratch));
    // The log may be written some time after opening, so the check retries for up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(qEnvironmentVariable("VESH_TEST_OPEN_LOG")).size() > 0, 60'000);
  }

  // Columns, the 24-hour window, key matching and status lines.
  void boardColumns() {
    using S = app::SessionStatus;
    const std::int64_t now = 1'750'000'000'000;
    VeshUsageReport r;
    // "edge" is exactly kRecentMs old and "inside" one millisecond newer; the window drops the
    // first and keeps the second.
    r.sessions = {record("edge", now - kRecentMs), record("inside", now - kRecentMs + 1),
                  record("abc", now - 5, AgentKind::Codex), record("xyz", now - 5), record("live", now - 5),
                  record("codexonly", now - 5, AgentKind::Codex)};
    r.sessions[1].branch = "main";
    QList<app::Session> sessions{live("claude-code:w1", S::Working), live("claude-code:n1", S::NeedsYou, true),
                                 live("claude-code:f1", S::Failed),  live("claude-code:d1", S::Done),
                                 live("codex:abc", S::Working),      live("claude-code:live", S::Failed),
                                 live("claude-code:codexonly", S::Working)};
    const Board b = Board::build(sessions, &r, now);
    const auto keys = [](const std::vector<BoardItem>& items) {
      QStringList out;
      for (const auto& i : items) out << i.id;
      return out;
    };
    QCOMPARE(keys(b.working), (QStringList{"claude-code:w1", "codex:abc", "claude-code:codexonly"}));
    // Failed sessions join NeedsYou ones in the needs-you column.
    QCOMPARE(keys(b.needsYou), (QStringList{"claude-code:n1", "claude-code:f1", "claude-code:live"}));
    // "edge" is exactly a day old; the Codex record "codexonly" has no live
    // session of its own key.
    QCOMPARE(keys(b.done), (QStringList{"claude-code:d1", "claude-code:inside", "claude-code:xyz", "codex:codexonly"}));
    // "inside" has no live session, so its item is keyed by its agent's prefix, a colon and its
    // id.
    const BoardItem& recent = b.done[1];
    QCOMPARE(recent.agent, QStringLiteral("Claude"));
    // A record-only item shows the done line and carries its record's branch.
    QCOMPARE(recent.line, (BoardLine{"checkmark", "Session complete", LineTone::green}));
    QCOMPARE(recent.branch, std::optional<QString>("main"));
    QCOMPARE(b.done[3].agent, QStringLiteral("Codex"));
    // A live session takes its record's title, model and figures.
    QCOMPARE(b.working[1].title, QStringLiteral("title abc"));
    QCOMPARE(b.working[1].cost, std::optional<double>(2.5));
    QCOMPARE(b.working[1].tokens->total, quint64(1200));
    // w1 has no record, so its item carries no usage.
    QVERIFY(!b.working[0].usage);
    // needsYou[1] is failed f1; its line shows the session's lastUpdate in red.
    QCOMPARE(b.needsYou[1].line, (BoardLine{"exclamationmark.octagon", "stopped: quota", LineTone::red}));

    // No report: only live sessions.
    const Board bare = Board::build(sessions, nullptr, now);
    // Without a report the done column holds only the live done session.
    QCOMPARE(keys(bare.done), QStringList{"claude-code:d1"});
  }

  void statusLines() {
    using S = app::SessionStatus;
    struct Case {
      const char* name;
      app::Session session;
      BoardLine line;
    };
    app::Session editing = live("claude-code:a", S::Working);
    editing.activity = app::Activity{"Edit", "Editing main.cpp", 1};
    app::Session lower = editing;
    lower.activity->tool = "edit";
    app::Session bash = editing;
    bash.activity = app::Activity{"Bash", "npm test", 1};
    // Tool names match exactly: "edit" in lower case falls back to the terminal icon but keeps the
    // activity's text. NeedsYou splits on a pending request, orange against blue; a failed line
    // shows lastUpdate.
    const Case cases[] = {
        {"working with a tool", editing, {"pencil.line", "Editing main.cpp", LineTone::green}},
        {"tool names are exact", lower, {"terminal", "Editing main.cpp", LineTone::green}},
        {"bash", bash, {"terminal", "npm test", LineTone::green}},
        {"working, nothing current", live("claude-code:a", S::Working), {"ellipsis", "Working…", LineTone::green}},
        {"permission pending", live("claude-code:a", S::NeedsYou, true),
         {"exclamationmark.circle", "Permission pending", LineTone::orange}},
        {"waiting", live("claude-code:a", S::NeedsYou), {"hourglass", "Waiting for you", LineTone::blue}},
        {"failed", live("claude-code:a", S::Failed), {"exclamationmark.octagon", "stopped: quota", LineTone::red}},
        {"done", live("claude-code:a", S::Done), {"checkmark", "Session complete", LineTone::green}},
    };
    for (const Case& c : cases) QVERIFY2(statusLine(c.session) == c.line, c.name);
    struct Tool {
      const char* tool;
      const char* icon;
    };
    // Editing tools map to the pencil, reading and searching tools to the magnifying glass, web
    // tools to the globe, Task and Agent to person.2, and any other name, lower case or empty, to
    // the terminal.
    for (const Tool t : {Tool{"Edit", "pencil.line"}, Tool{"MultiEdit", "pencil.line"}, Tool{"Write", "pencil.line"},
                         Tool{"NotebookEdit", "pencil.line"}, Tool{"apply_patch", "pencil.line"},
                         Tool{"Read", "doc.text.magnifyingglass"}, Tool{"Grep", "doc.text.magnifyingglass"},
                         Tool{"Glob", "doc.text.magnifyingglass"}, Tool{"WebFetch", "globe"},
                         Tool{"WebSearch", "globe"}, Tool{"Task", "person.2"}, Tool{"Agent", "person.2"},
                         Tool{"read", "terminal"}, Tool{"", "terminal"}})
      QCOMPARE(toolIcon(t.tool), QString::fromLatin1(t.icon));
  }

  void branchesAndLimits() {
    app::Session named = live("claude-code:q", app::SessionStatus::Working);
    // The part after " · " is the branch, while the title keeps the whole name; a hyphen separator
    // yields no branch.
    named.name = QStringLiteral("api \u00B7 feature/login");
    const BoardItem item = liveItem(named, nullptr);
    QCOMPARE(item.title, named.name);
    QCOMPARE(item.branch, std::optional<QString>("feature/login"));
    // With no record the item has no model, tokens or cost.
    QVERIFY(!item.model && !item.tokens && !item.cost);
    named.name = "api - feature/login";
    QVERIFY(!liveItem(named, nullptr).branch);

    QList<app::Session> many;
    for (int i = 0; i < 45; ++i) many << live(QString("claude-code:m%1").arg(i), app::SessionStatus::Working);
    const Board b = Board::build(many, nullptr, 0);
    // build keeps all 45 working sessions; the cap of 30 applies only when drawing.
    QCOMPARE(b.working.size(), std::size_t(45));  // the view draws the first kColumnCards
    QCOMPARE(kColumnCards, 30);
  }

  // The card's tap and its terminal button.
  void tapCases() {
    using S = app::SessionStatus;
    BoardItem bare;
    bare.cwd = "/work/card";
    BoardItem recorded = bare;
    recorded.usage = app::SessionUsage{};
    struct Case {
      const char* name;
      BoardItem item;
      std::optional<app::Session> live;
      TapPlan tap, button;
    };
    // Without a record both the tap and the button focus the card's folder. With a record both
    // resume, except that a live NeedsYou session makes the tap focus that session's cwd,
    // /work/proj rather than /work/card, while the button still resumes.
    const Case cases[] = {
        {"no record", bare, std::nullopt, {CardAction::focusFolder, "/work/card"}, {CardAction::focusFolder, "/work/card"}},
        {"record, no live session", recorded, std::nullopt, {CardAction::resume, {}}, {CardAction::resume, {}}},
        {"record, live session done", recorded, live("claude-code:x", S::Done), {CardAction::resume, {}},
         {CardAction::resume, {}}},
        {"record, live session needs you", recorded, live("claude-code:x", S::NeedsYou),
         {CardAction::focusFolder, "/work/proj"}, {CardAction::resume, {}}},
    };
    for (const Case& c : cases) {
      QVERIFY2(tapPlan(c.item, c.live) == c.tap, c.name);
      QVERIFY2(buttonPlan(c.item) == c.button, c.name);
    }
  }
};

// Expands to a main that creates the application object and runs this class's slots. The moc
// include compiles the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(StatsTest)
#include "stats_test.moc"
