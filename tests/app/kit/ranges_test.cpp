/*
 * Checks the kit's date-range helpers with Qt Test. It covers the preset usage ranges, DayRange
 * ordering and inclusive day counts, locale-aware labels worked out against a given today, and ISO
 * day keys. It also checks the half-open index windows that map a DayRange onto a sorted list of
 * day keys. labels runs once per row that labels_data adds. Two tests change process-wide state
 * (TZ and the default QLocale) and restore it before they return, so later slots see the original
 * settings.
 */
#include "app/kit/ranges.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace vesh::kit;

namespace {

// Builds count consecutive keys through dayKey, so they match the keys the code under test writes;
// first 2025-01-01 with count 3 gives Jan 1, 2 and 3, and a count of 0 or less gives an empty
// list.
std::vector<std::string> daysFrom(QDate first, int count) {
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) keys.push_back(dayKey(first.addDays(i)).toStdString());
    return keys;
}

} // namespace

class RangesTest : public QObject {
    Q_OBJECT
private slots:
    // Names are matched exactly and by case, so "6m" is rejected just like the unknown "2Y"; the
    // year preset is 360 days, not 365.
    void presets() {
        QCOMPARE(usageRangeFromName(u"3M"), UsageRange::threeMonths);
        QCOMPARE(usageRangeFromName(u"6M"), UsageRange::sixMonths);
        QCOMPARE(usageRangeFromName(u"1Y"), UsageRange::year);
        QVERIFY(!usageRangeFromName(u"2Y"));
        QVERIFY(!usageRangeFromName(u"6m"));
        QCOMPARE(usageRangeDays(UsageRange::year), 360);
        QCOMPARE(usageRangeName(UsageRange::sixMonths), "6M");
    }

    // DayRange puts its earlier date first whatever the argument order, and dayCount includes both
    // ends: Mar 1–7 is 7 days and a to a is 1.
    void orderAndCount() {
        const QDate a(2025, 3, 1), b(2025, 3, 7);
        QCOMPARE(DayRange(b, a), DayRange(a, b));
        QCOMPARE(DayRange(a, b).start, a);
        QCOMPARE(DayRange(a, b).dayCount(), 7);
        QCOMPARE(DayRange(a, a).dayCount(), 1);
        const QDateTime morning(a, QTime(0, 5)), night(a, QTime(23, 55));
        // fromTimes keeps only the dates, so two times on one day, in either order, give a one-day
        // range.
        QCOMPARE(DayRange::fromTimes(night, morning), DayRange(a, a));
        QCOMPARE(DayRange(QDate(2024, 12, 29), QDate(2025, 1, 4)).dayCount(), 7);
        // 2024 is a leap year, so Feb 1 to Mar 1 includes Feb 29: 29 February days plus Mar 1
        // gives 30.
        QCOMPARE(DayRange(QDate(2024, 2, 1), QDate(2024, 3, 1)).dayCount(), 30);
    }

    // Days are counted on the calendar: a 23- or 25-hour day is still one day.
    void countsAcrossDaylightSaving() {
        // TZ is saved first so the zones set in the loop do not leak into later tests; tzset makes
        // the C runtime reread TZ after each qputenv.
        const QByteArray saved = qgetenv("TZ");
        for (const char *zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
            qputenv("TZ", zone);
            tzset();
            const QDateTime before(QDate(2025, 3, 29), QTime(12, 0));
            const QDateTime after(QDate(2025, 4, 6), QTime(0, 30));
            QCOMPARE(DayRange::fromTimes(before, after).dayCount(), 9);
            const QDateTime autumn1(QDate(2025, 10, 25), QTime(23, 59));
            const QDateTime autumn2(QDate(2025, 11, 3), QTime(0, 0));
            // Oct 25–31 is 7 days and Nov 1–3 is 3 more, so the count is 10 however long the
            // clock-change day was.
            QCOMPARE(DayRange::fromTimes(autumn1, autumn2).dayCount(), 10);
        }
        qputenv("TZ", saved);
        tzset();
    }

    // Years show when the two days fall in different years, or when their
    // common year is not today's; the first part names its year only when
    // the years differ.
    void labels_data() {
        // Each row gives two dates, the today they are labelled against and the expected en_US
        // label.
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("label");
        const QDate june(2025, 6, 15);
        QTest::newRow("one day this year") << QDate(2025, 3, 3) << QDate(2025, 3, 3) << june << "Mar 3";
        QTest::newRow("one day last year") << QDate(2024, 3, 3) << QDate(2024, 3, 3) << june << "Mar 3, 2024";
        QTest::newRow("one day next year") << QDate(2026, 1, 2) << QDate(2026, 1, 2) << june << "Jan 2, 2026";
        QTest::newRow("inside a month") << QDate(2025, 3, 3) << QDate(2025, 3, 9) << june << "Mar 3 – 9";
        QTest::newRow("across months") << QDate(2025, 3, 28) << QDate(2025, 4, 3) << june << "Mar 28 – Apr 3";
        // When the years differ both parts carry a year, even the part that falls in today's year.
        QTest::newRow("across years, ending this year")
            << QDate(2024, 12, 29) << QDate(2025, 1, 4) << june << "Dec 29, 2024 – Jan 4, 2025";
        QTest::newRow("across years, starting this year")
            << QDate(2025, 12, 29) << QDate(2026, 1, 4) << june << "Dec 29, 2025 – Jan 4, 2026";
        QTest::newRow("across years, both past")
            << QDate(2022, 12, 29) << QDate(2023, 1, 4) << june << "Dec 29, 2022 – Jan 4, 2023";
        // A range inside one past year names that year once, at the end.
        QTest::newRow("a past month") << QDate(2023, 5, 2) << QDate(2023, 5, 9) << june << "May 2 – 9, 2023";
        QTest::newRow("past months") << QDate(2023, 5, 30) << QDate(2023, 6, 2) << june << "May 30 – Jun 2, 2023";
        // Early January, looking back at December: last year's range names its year.
        QTest::newRow("last December in January")
            << QDate(2024, 12, 3) << QDate(2024, 12, 9) << QDate(2025, 1, 2) << "Dec 3 – 9, 2024";
        QTest::newRow("last year's last day in January")
            << QDate(2024, 12, 31) << QDate(2024, 12, 31) << QDate(2025, 1, 1) << "Dec 31, 2024";
        QTest::newRow("this year on New Year's Eve")
            << QDate(2025, 1, 1) << QDate(2025, 12, 31) << QDate(2025, 12, 31) << "Jan 1 – Dec 31";
    }
    void labels() {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, today);
        QFETCH(QString, label);
        // Each row is also checked with its dates swapped, so labelling must not depend on
        // argument order.
        QCOMPARE(rangeLabel(DayRange(start, end), today, "en_US"), label);
        QCOMPARE(rangeLabel(DayRange(end, start), today, "en_US"), label);
    }
    // These are the dates of the "across months" row; German puts the day first and uses its own
    // month abbreviations.
    void labelFollowsTheLocale() {
        const QString de = rangeLabel(DayRange(QDate(2025, 3, 28), QDate(2025, 4, 3)),
                                      QDate(2025, 6, 15), "de_DE");
        QCOMPARE(de, "28. März – 3. Apr.");
    }

    void monthStart() {
        QCOMPARE(startOfMonth(QDate(2025, 3, 14)), QDate(2025, 3, 1));
        // A leap day maps to Feb 1; an invalid QDate comes back invalid rather than as some real
        // date.
        QCOMPARE(startOfMonth(QDate(2024, 2, 29)), QDate(2024, 2, 1));
        QCOMPARE(startOfMonth(QDate()), QDate());
    }

    // The engine writes ISO keys with ASCII digits; so must we, whatever the locale.
    void dayKeysAreIsoWhateverTheLocale() {
        // The default locale is process-wide and is restored afterwards; Arabic (Egypt) uses
        // non-ASCII digits by default, so a key that followed the locale would fail here.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        QCOMPARE(dayKey(QDate(2025, 3, 14)), "2025-03-14");
        QLocale::setDefault(saved);
    }

    // The windows are half-open index ranges into keys: current spans the keys whose days fall in
    // the range, and previous spans the same number of keys just before current, cut at index 0.
    // With 180 keys, the last 30 days are indices 150..180 and previous is 120..150.
    void windows() {
        const QDate first(2025, 1, 1);
        const auto keys = daysFrom(first, 180);
        const QDate last = first.addDays(179);
        // The last 30 days and the 30 before.
        DayWindows w = vesh::kit::windows(keys, DayRange(last.addDays(-29), last));
        QCOMPARE(w, (DayWindows{150, 180, 120, 150}));
        // The first 10 days: nothing before.
        w = vesh::kit::windows(keys, DayRange(first, first.addDays(9)));
        QCOMPARE(w, (DayWindows{0, 10, 0, 0}));
        // Partly before the list: current holds what exists, previous is cut at the front.
        w = vesh::kit::windows(keys, DayRange(first.addDays(-5), first.addDays(4)));
        QCOMPARE(w, (DayWindows{0, 5, 0, 0}));
        w = vesh::kit::windows(keys, DayRange(first.addDays(3), first.addDays(7)));
        // Days 3..7 give current 3..8; the five keys before would start at index -2, so previous
        // is cut to 0..3.
        QCOMPARE(w, (DayWindows{3, 8, 0, 3}));
        // Partly after the list.
        w = vesh::kit::windows(keys, DayRange(last.addDays(-1), last.addDays(20)));
        // Only indices 178 and 179 lie in the range, so previous is the two keys before them,
        // 176..178; the 20 days past the list add nothing.
        QCOMPARE(w, (DayWindows{178, 180, 176, 178}));
        // Entirely before or after, and an empty list.
        QCOMPARE(vesh::kit::windows(keys, DayRange(first.addDays(-9), first.addDays(-1))), DayWindows{});
        QCOMPARE(vesh::kit::windows(keys, DayRange(last.addDays(1), last.addDays(9))), DayWindows{});
        // An empty list, or a range wholly outside it, gives the default DayWindows.
        QCOMPARE(vesh::kit::windows({}, DayRange(first, last)), DayWindows{});
    }
    void windowsWithGaps() {
        // Days missing from the report are simply absent.
        const std::vector<std::string> keys{"2025-03-01", "2025-03-02", "2025-03-05", "2025-03-09",
                                            "2025-03-10"};
        // Mar 3–8 holds only 2025-03-05 at index 2, so current is 2..3 and previous is the one key
        // before it, index 1; days missing from the list are not counted.
        QCOMPARE(vesh::kit::windows(keys, DayRange(QDate(2025, 3, 3), QDate(2025, 3, 8))),
                 (DayWindows{2, 3, 1, 2}));
        // No key falls in Mar 6–8, so both windows stay empty even though keys exist on either
        // side.
        QCOMPARE(vesh::kit::windows(keys, DayRange(QDate(2025, 3, 6), QDate(2025, 3, 8))), DayWindows{});
        struct Day {
            std::string day;
        };
        const std::vector<Day> records{{"2025-03-01"}, {"2025-03-02"}};
        // windowsOf reads the day member of each record instead of taking plain strings; Mar 2 is
        // index 1, with Mar 1 as its one-key previous window.
        QCOMPARE(windowsOf(records, DayRange(QDate(2025, 3, 2), QDate(2025, 3, 2))),
                 (DayWindows{1, 2, 0, 1}));
    }

    // A valid ISO key comes back as month and day; any text that does not parse as a date,
    // including month 13 and the empty string, comes back unchanged.
    void dayLabels() {
        QCOMPARE(dayLabel("2025-03-14", "en_US"), "Mar 14");
        QCOMPARE(dayLabel("not a day", "en_US"), "not a day");
        QCOMPARE(dayLabel("2025-13-01", "en_US"), "2025-13-01");
        QCOMPARE(dayLabel("", "en_US"), "");
    }
};

QTEST_MAIN(RangesTest)
#include "ranges_test.moc"
