/*
 * Checks the text helpers in `format`: dollar amounts, percentages, grouped integers, token
 * counts, relative ages, durations, short model names, shortened paths, dates and the computer's
 * name. Data-driven slots pin the boundary values of each unit and the rounding rule: exact ties
 * go to even. The locale slot checks that a comma-decimal locale, set both in Qt and in the C
 * runtime, leaves the digits and separators unchanged. Extreme inputs such as the int64 and
 * quint64 limits and NaN are included.
 */
#include "app/kit/format.h"

#include <QTest>

#include <limits>

using namespace vesh::kit;

class FormatTest : public QObject {
    Q_OBJECT
private slots:
    void money_data() {
        QTest::addColumn<double>("dollars");
        QTest::addColumn<QString>("cents");
        QTest::addColumn<QString>("whole");
        // Whole-dollar rounding sends ties to even, as 2.5 → $2 and 3.5 → $4 show. Cents follow
        // the same rule: 1234.5 stays .50, and its whole form goes down to the even $1,234.
        QTest::newRow("grouped") << 1234.56 << "$1,234.56" << "$1,235";
        QTest::newRow("half a dollar") << 0.5 << "$0.50" << "$0";
        QTest::newRow("tie down to even") << 2.5 << "$2.50" << "$2";
        QTest::newRow("tie up to even") << 3.5 << "$3.50" << "$4";
        QTest::newRow("cents tie") << 1234.5 << "$1,234.50" << "$1,234";
        // 0.125 is exact in binary, so it is a true tie, and the even cent gives $0.12.
        QTest::newRow("exact binary cent tie") << 0.125 << "$0.12" << "$0";
        QTest::newRow("zero") << 0.0 << "$0.00" << "$0";
        QTest::newRow("negative") << -1234.56 << "-$1,234.56" << "-$1,235";
        // Anything that rounds to zero is printed without a minus sign.
        QTest::newRow("tiny negative is not minus zero") << -0.001 << "$0.00" << "$0";
        QTest::newRow("millions") << 1234567.891 << "$1,234,567.89" << "$1,234,568";
        QTest::newRow("huge") << 1e21 << "$1,000,000,000,000,000,000,000.00"
                              << "$1,000,000,000,000,000,000,000";
        // NaN prints an em dash in both forms.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "—" << "—";
    }
    void money() {
        QFETCH(double, dollars);
        QFETCH(QString, cents);
        QFETCH(QString, whole);
        QCOMPARE(format::usd(dollars), cents);
        QCOMPARE(format::usdWhole(dollars), whole);
    }

    void percentAndNumbers() {
        QCOMPARE(format::percent(42.5, 1), "42.5%");
        // The argument is already a percentage: 0.425 means 0.425%, not 42.5%.
        QCOMPARE(format::percent(0.425, 1), "0.4%");
        QCOMPARE(format::percent(100, 0), "100%");
        QCOMPARE(format::percent(100, 2), "100.00%");
        // With no decimals, the tie 12.5 goes to the even 12.
        QCOMPARE(format::percent(12.5, 0), "12%");
        QCOMPARE(format::number(150000), "150,000");
        QCOMPARE(format::number(-1024), "-1,024");
        QCOMPARE(format::number(0), "0");
        QCOMPARE(format::number(999), "999");
        // Both int64 limits are formatted, including the minimum, whose absolute value does not
        // fit in int64.
        QCOMPARE(format::number(std::numeric_limits<std::int64_t>::max()), "9,223,372,036,854,775,807");
        QCOMPARE(format::number(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
    }

    // The user's locale never changes digits, separators or grouping.
    void commaDecimalLocale() {
        // Both the Qt default locale and the C runtime locale are changed here and then reset, to
        // the saved Qt locale and to "C".
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        setlocale(LC_ALL, "de_DE.UTF-8");
        QCOMPARE(format::usd(1234.56), "$1,234.56");
        QCOMPARE(format::percent(42.5, 1), "42.5%");
        QCOMPARE(format::tokens(1234567), "1.2M");
        QCOMPARE(format::number(150000), "150,000");
        setlocale(LC_ALL, "C");
        QLocale::setDefault(saved);
    }

    // Below 1000 the count is printed as is. From 1000 it uses "k" with no decimals, ties to even
    // (2500 → 2k). From a million it uses "M", and from a billion "B", each with one decimal. The
    // unit is picked from the raw count, so 999999 becomes "1000k", not "1.0M".
    void tokens_data() {
        QTest::addColumn<quint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << quint64(0) << "0";
        QTest::newRow("999") << quint64(999) << "999";
        QTest::newRow("1000") << quint64(1000) << "1k";
        QTest::newRow("1499") << quint64(1499) << "1k";
        QTest::newRow("2500 tie to even") << quint64(2500) << "2k";
        QTest::newRow("12345") << quint64(12345) << "12k";
        QTest::newRow("999999") << quint64(999999) << "1000k";
        QTest::newRow("1e6") << quint64(1000000) << "1.0M";
        QTest::newRow("1234567") << quint64(1234567) << "1.2M";
        QTest::newRow("999999999") << quint64(999999999) << "1000.0M";
        QTest::newRow("1e9") << quint64(1000000000) << "1.0B";
        QTest::newRow("3.4e9") << quint64(3400000000) << "3.4B";
        QTest::newRow("max") << std::numeric_limits<quint64>::max() << "18446744073.7B";
    }
    void tokens() {
        QFETCH(quint64, count);
        QFETCH(QString, text);
        QCOMPARE(format::tokens(count), text);
    }

    // Under a minute, or any negative age, gives "now". Otherwise whole minutes, hours or days are
    // shown, rounded down: 3599 s → 59m.
    void ago_data() {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("59.9s") << qint64(59900) << "now";
        QTest::newRow("60s") << qint64(60000) << "1m";
        QTest::newRow("3599s") << qint64(3599000) << "59m";
        QTest::newRow("3600s") << qint64(3600000) << "1h";
        QTest::newRow("86399s") << qint64(86399000) << "23h";
        QTest::newRow("86400s") << qint64(86400000) << "1d";
        QTest::newRow("12d") << qint64(12 * 86400000LL + 5) << "12d";
        QTest::newRow("future") << qint64(-5000000) << "now";
    }
    void ago() {
        QFETCH(qint64, ageMs);
        QFETCH(QString, text);
        // A fixed "now" keeps the results independent of the clock.
        const qint64 now = 1'760'000'000'000;
        QCOMPARE(format::ago(now - ageMs, now), text);
    }
    // The span from int64 min to max is larger than int64 can hold, yet it must still come out in
    // days. Reversed or equal times give "now".
    void agoAtLimits() {
        constexpr auto min = std::numeric_limits<std::int64_t>::min();
        constexpr auto max = std::numeric_limits<std::int64_t>::max();
        QVERIFY(format::ago(min, max).endsWith(u'd'));
        QCOMPARE(format::ago(max, min), "now");
        QCOMPARE(format::ago(max, max), "now");
    }

    // Under an hour, only minutes are shown, rounded down. Under a day, hours are shown with
    // two-digit minutes. From a day on, days and hours are shown and minutes are dropped. At the
    // quint64 maximum, 18446744073709551615 s / 86400 gives 213503982334601 days with 7 hours left
    // over.
    void duration_data() {
        QTest::addColumn<quint64>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << quint64(0) << "0m";
        QTest::newRow("59") << quint64(59) << "0m";
        QTest::newRow("3599") << quint64(3599) << "59m";
        QTest::newRow("3600") << quint64(3600) << "1h 00m";
        QTest::newRow("3660") << quint64(3660) << "1h 01m";
        QTest::newRow("3900") << quint64(3900) << "1h 05m";
        QTest::newRow("86399") << quint64(86399) << "23h 59m";
        QTest::newRow("86400") << quint64(86400) << "1d 0h";
        QTest::newRow("90061") << quint64(90061) << "1d 1h";
        QTest::newRow("3d14h") << quint64(3 * 86400 + 14 * 3600 + 59) << "3d 14h";
        QTest::newRow("max") << std::numeric_limits<quint64>::max() << "213503982334601d 7h";
    }
    void duration() {
        QFETCH(quint64, secs);
        QFETCH(QString, text);
        QCOMPARE(format::duration(secs), text);
    }

    void shortModel_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        // A "gpt" prefix is upper-cased and the rest is kept, with only "4o" changing case. Prefix
        // removal is case-sensitive: "Claude-" stays and only its dashes become spaces. A
        // digit-dash-digit pair becomes a dot once, so "4-5-1" gives "4.5 1". The bare prefix
        // gives an empty string, but an empty id gives an em dash.
        QTest::newRow("gpt-5-codex") << "gpt-5-codex" << "GPT-5-codex";
        QTest::newRow("gpt-4o-mini") << "gpt-4o-mini" << "GPT-4O-mini";
        QTest::newRow("GPT-4.1") << "GPT-4.1" << "GPT-4.1";
        QTest::newRow("gpt") << "gpt" << "GPT";
        QTest::newRow("opus") << "claude-opus-4-1" << "Opus 4.1";
        QTest::newRow("no overlapping matches") << "claude-sonnet-4-5-1" << "Sonnet 4.5 1";
        QTest::newRow("haiku") << "claude-3-5-haiku" << "3.5 Haiku";
        QTest::newRow("gemini") << "gemini-2.5-pro" << "Gemini 2.5 Pro";
        QTest::newRow("o3") << "o3" << "O3";
        QTest::newRow("case-sensitive removal") << "Claude-Opus-4" << "Claude Opus 4";
        QTest::newRow("only the prefix") << "claude-" << "";
        QTest::newRow("empty") << "" << "—";
    }
    void shortModel() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QCOMPARE(format::shortModel(id), name);
    }

    void path_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // The given home becomes "~", and below it the last two folders are kept. Another user's
        // folder under /home is treated the same way, but that home alone stays literal.
        // Elsewhere, the last two parts follow "…" once a path is deeper than that. A folder that
        // merely starts with the home's name is not the home.
        QTest::newRow("home") << "/home/ada" << "~";
        QTest::newRow("two below") << "/home/ada/code/app" << "~/code/app";
        QTest::newRow("deep") << "/home/ada/code/org/app" << "~/org/app";
        QTest::newRow("other user") << "/home/bob/x/y" << "~/x/y";
        QTest::newRow("other user deep") << "/home/bob/x/y/z" << "~/y/z";
        QTest::newRow("other home itself") << "/home/bob" << "/home/bob";
        QTest::newRow("elsewhere deep") << "/opt/homebrew/var/log" << "…/var/log";
        QTest::newRow("short") << "/tmp/a" << "/tmp/a";
        QTest::newRow("relative") << "a/b/c" << "…/b/c";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("home prefix only as a folder") << "/home/adam/x/y/z" << "~/y/z";
    }
    void path() {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(format::path(path, "/home/ada"), shown);
    }
    void pathOutsideHomeRoot() {
        // A home folder elsewhere than /home is shortened by itself.
        QCOMPARE(format::path("/var/lib/ada/code/org/app", "/var/lib/ada"), "~/org/app");
        // A trailing slash on the home folder still matches.
        QCOMPARE(format::path("/var/lib/ada", "/var/lib/ada/"), "~");
    }

    void date() {
        // Setting TZ to UTC and calling `tzset` pins the timestamp to the same calendar day on
        // every machine.
        qputenv("TZ", "UTC");
        tzset();
        // 2026-03-05 12:00 UTC
        QCOMPARE(format::date(1772712000000, "en_US"), "Mar 5, 2026");
        QCOMPARE(format::date(1772712000000, "de_DE"), "5. März 2026");
    }

    void computerName() {
        // The quoted `PRETTY_HOSTNAME` value is used without its quotes. Otherwise the hostname is
        // used, and an empty or blank one falls back to "This computer".
        QCOMPARE(format::computerName("PRETTY_HOSTNAME=\"Ada's Laptop\"\nCHASSIS=laptop\n", "ada-pc"),
                 "Ada's Laptop");
        QCOMPARE(format::computerName("CHASSIS=laptop\n", "ada-pc"), "ada-pc");
        QCOMPARE(format::computerName("PRETTY_HOSTNAME=\n", ""), "This computer");
        QCOMPARE(format::computerName("", "  "), "This computer");
        QVERIFY(!format::macName().isEmpty());
    }
};

// Runs every private slot under a Qt application object.
QTEST_MAIN(FormatTest)
#include "format_test.moc"
