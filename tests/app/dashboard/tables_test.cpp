// The dashboard's small rules: pages and groups, sidebar badges, the user
// chip's texts, the greeting and its ticker, the overview's subtitle, the
// character field's grid and the notch card's keys.
#include "app/dashboard/ascii_field.h"
#include "app/dashboard/dashboard_pages.h"
#include "app/dashboard/greeting.h"
#include "app/dashboard/notch_card.h"
#include "app/dashboard/page_header.h"
#include "app/dashboard/sidebar.h"
#include "app/dashboard/user_chip.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QSet>
#include <QTest>

using namespace vesh::dashboard;
using vesh::app::Account;
using vesh::app::AccountState;
using vesh::app::DashboardPage;
using vesh::app::SessionStatus;

namespace {

// Builds an account with only the name and e-mail set; the e-mail has a default so cases about
// names still carry one.
std::optional<Account> person(const QString& name, const QString& email = QStringLiteral("ada@example.com")) {
  Account account;
  account.name = name;
  account.email = email;
  return account;
}

// Pins the calendar day so that only the time of day differs between cases.
QDateTime at(int hour, int minute, int second = 0, int ms = 0) {
  return QDateTime(QDate(2026, 3, 14), QTime(hour, minute, second, ms));
}

}  // namespace

class TablesTest : public QObject {
  Q_OBJECT
 private slots:
  // Walks every key of the page enum through Qt's meta-object, so a page added later is checked
  // without editing this test.
  void pagesFromRawValues() {
    const QMetaEnum pages = QMetaEnum::fromType<DashboardPage>();
    for (int i = 0; i < pages.keyCount(); ++i) {
      const auto page = DashboardPage(pages.value(i));
      // The raw value must map back to the same page.
      QCOMPARE(pageFromRaw(vesh::app::rawValue(page)), page);
      // Every page has its texts, symbols and a file of its own.
      QVERIFY(!pageTitle(page).isEmpty());
      QVERIFY(!pageSubtitle(page).isEmpty());
      QVERIFY(!pageSymbol(page).isEmpty());
      // startsWith also holds when the selected symbol equals the plain one, so a page without a
      // distinct selected form passes.
      QVERIFY(pageSelectedSymbol(page).startsWith(pageSymbol(page)));
      QVERIFY(pageFile(page).endsWith("Page.qml"));
    }
    // Raw matching is exact. An empty string, the wrong case, a trailing space, a lowercased
    // title, an unknown word and a trailing slash all give no page.
    for (const char* raw : {"", "Overview", "overview ", "tovi", "home", "settings/"})
      QVERIFY2(!pageFromRaw(QString::fromUtf8(raw)), raw);
    QCOMPARE(pageTitle(DashboardPage::Voice), "Tovi");
    QCOMPARE(pageSubtitle(DashboardPage::Overview), "Agents talk. You decide.");
    QCOMPARE(pageSelectedSymbol(DashboardPage::Board), "rectangle.split.3x1.fill");
    QCOMPARE(pageSelectedSymbol(DashboardPage::Usage), "chart.xyaxis.line");
  }

  // Headings and pages are gathered in group order. The final list comparison proves that each
  // page appears once, and in that order.
  void everyPageInExactlyOneGroup() {
    QList<DashboardPage> seen;
    QSet<QString> headings;
    QStringList order;
    for (const PageGroup& group : pageGroups()) {
      // Checked before inserting, so the second use of a heading fails and names it.
      QVERIFY2(!headings.contains(group.heading), qPrintable(group.heading));
      headings.insert(group.heading);
      order << group.heading;
      seen += group.pages;
    }
    // The first group has an empty heading, so it must still be distinct from the others.
    QCOMPARE(order, (QStringList{"", "Planning", "Voice", "Workspace"}));
    QCOMPARE(seen, (QList<DashboardPage>{DashboardPage::Overview, DashboardPage::Usage, DashboardPage::Board,
                                         DashboardPage::Voice, DashboardPage::Servers, DashboardPage::Routes,
                                         DashboardPage::Settings}));
  }

  void badges() {
    using S = SessionStatus;
    struct Case {
      const char* name;
      DashboardPage page;
      QList<S> sessions;
      qsizetype servers;
      std::optional<QString> badge;
    };
    // On Board, the badge is busy sessions over all sessions; Done and Failed are not busy, so
    // {Working, NeedsYou, Failed} gives "2/3". With no sessions there is no badge, even with
    // servers. On Servers it is the count, or none at zero. Other pages never get one.
    const Case cases[] = {
        {"board, no sessions", DashboardPage::Board, {}, 2, std::nullopt},
        {"board, all done", DashboardPage::Board, {S::Done, S::Done, S::Done}, 0, "0/3"},
        {"board, failed counts as not busy", DashboardPage::Board, {S::Working, S::NeedsYou, S::Failed}, 0, "2/3"},
        {"servers, none", DashboardPage::Servers, {S::Working}, 0, std::nullopt},
        {"servers, two", DashboardPage::Servers, {}, 2, "2"},
        {"overview never", DashboardPage::Overview, {S::Working}, 3, std::nullopt},
        {"usage never", DashboardPage::Usage, {S::Working}, 3, std::nullopt},
        {"settings never", DashboardPage::Settings, {S::Working}, 3, std::nullopt},
    };
    // Compares the optionals themselves, so no badge and an empty badge are told apart.
    for (const Case& c : cases) QVERIFY2(sidebarBadge(c.page, c.sessions, c.servers) == c.badge, c.name);
  }

  void chipInitialsAndNames() {
    struct Case {
      const char* name;
      std::optional<Account> account;
      QString initials;
    };
    // Initials are the first letters of the first two words, uppercased: three words give "AK".
    // Runs of spaces are skipped. With no name, the e-mail's first letter is used. A blank name
    // gives "" rather than "?". A combining accent or a joined emoji is kept whole as one letter.
    const Case cases[] = {
        {"none", std::nullopt, "?"},
        {"two words", person("ada lovelace"), "AL"},
        {"three words", person("Ada King Lovelace"), "AK"},
        {"extra spaces", person("  ada   lovelace "), "AL"},
        {"e-mail when no name", person("", "zoe@example.com"), "Z"},
        {"only spaces", person("   "), ""},
        {"accented", person(QString::fromUtf8("\u00e9mile zola")), QString::fromUtf8("\u00c9Z")},
        {"combining accent kept whole", person(QString::fromUtf8("e\u0301mile")), QString::fromUtf8("E\u0301")},
        {"emoji", person(QString::fromUtf8("\U0001F680 rocket")), QString::fromUtf8("\U0001F680R")},
        {"joined emoji", person(QString::fromUtf8("\U0001F469\u200D\U0001F4BB dev")),
         QString::fromUtf8("\U0001F469\u200D\U0001F4BBD")},
    };
    for (const Case& c : cases) QCOMPARE(chipInitials(c.account), c.initials);

    // Without an account, the flag alone picks the text.
    QCOMPARE(chipName(std::nullopt, false), "Not signed in");
    QCOMPARE(chipName(std::nullopt, true), "Signed in");
    QCOMPARE(chipName(person("", "zoe@example.com"), false), "zoe@example.com");
    // The name comes back as is: not trimmed, not escaped, and not replaced by the e-mail when it
    // is only spaces.
    QCOMPARE(chipName(person("   "), true), "   ");
    QCOMPARE(chipName(person("<b>Ada</b>"), true), "<b>Ada</b>");

    // The chip's menu signs in only without an account; a failed sign-in's
    // reason shows under it until then.
    const QString why = QStringLiteral("Sign-in can't start: no sign-in service address is set.");
    // The sign-in error shows only while there is no account; an empty reason stays empty.
    QCOMPARE(chipSignInError(std::nullopt, why), why);
    QCOMPARE(chipSignInError(std::nullopt, QString()), QString());
    QCOMPARE(chipSignInError(person("Ada"), QStringLiteral("That sign-in link is out of date. Please try again.")),
             QString());
    // The page no browser opened is offered with it, and goes with it.
    const QString page = QStringLiteral("https://auth.example.com/auth/v1/authorize?provider=google&state=x");
    // The unopened sign-in address follows the same rule as the error.
    QCOMPARE(chipSignInAddress(std::nullopt, page), page);
    QCOMPARE(chipSignInAddress(std::nullopt, QString()), QString());
    QCOMPARE(chipSignInAddress(person("Ada"), page), QString());
  }

  void chipStatusColours() {
    using K = AccountState::Kind;
    // Two different states share amber.
    QCOMPARE(chipStatusColor(K::Active), "green");
    QCOMPARE(chipStatusColor(K::Offline), "red");
    QCOMPARE(chipStatusColor(K::CreditsExhausted), "amber");
    QCOMPARE(chipStatusColor(K::NoSubscription), "amber");
    QCOMPARE(chipStatusColor(K::SignedOut), "faint");
  }

  void avatarAddresses() {
    struct Case {
      const char* url;
      bool allowed;
    };
    // Any https host is allowed, whatever the scheme's case. Plain http is allowed only for
    // loopback hosts, and a longer host that merely begins with the loopback digits is refused.
    // Other schemes, private-network hosts and an empty URL are refused.
    const Case cases[] = {
        {"https://cdn.example.com/a.png", true},  {"HTTPS://cdn.example.com/a.png", true},
        {"http://127.0.0.1:8787/a.png", true},    {"http://localhost/a.png", true},
        {"http://[::1]/a.png", true},             {"http://example.com/a.png", false},
        {"http://127.0.0.1.example.com/a", false}, {"file:///etc/passwd", false},
        {"data:image/png;base64,AAAA", false},    {"", false},
        {"ftp://example.com/a.png", false},       {"http://10.0.0.1/a.png", false},
    };
    for (const Case& c : cases) QVERIFY2(avatarAllowed(QUrl(QString::fromUtf8(c.url))) == c.allowed, c.url);
  }

  void greetingsAtHourBoundaries() {
    struct Case {
      QDateTime at;
      const char* greeting;
    };
    // Morning runs from 5:00 up to noon, and afternoon from noon up to 16:00. Every other time is
    // evening, including midnight and 4:59:59.
    const Case cases[] = {
        {at(4, 59, 59), "Good evening, Ada"}, {at(5, 0), "Good morning, Ada"},
        {at(11, 59, 59), "Good morning, Ada"}, {at(12, 0), "Good afternoon, Ada"},
        {at(15, 59), "Good afternoon, Ada"},  {at(16, 0), "Good evening, Ada"},
        {at(0, 0), "Good evening, Ada"},       {at(23, 59), "Good evening, Ada"},
    };
    for (const Case& c : cases) QCOMPARE(greetingTitle(person("Ada Lovelace"), c.at, "Grace Hopper"), c.greeting);
  }

  void greetingNames() {
    struct Case {
      const char* name;
      std::optional<Account> account;
      QString fullName;
      QString greeting;
    };
    // The first word of the account's name wins. When the account's name is empty or there is no
    // account, the full name's first word is used, and the e-mail never is. A blank full name
    // gives the bare greeting. An account name of only spaces does not fall back, so "Grace" is
    // ignored.
    const Case cases[] = {
        {"account's first word", person("  Ada   Lovelace"), "Grace Hopper", "Good morning, Ada"},
        {"empty name: the user's, not the e-mail", person("", "zoe@example.com"), "Grace Hopper",
         "Good morning, Grace"},
        {"no account", std::nullopt, "Grace Hopper", "Good morning, Grace"},
        {"no account, blank full name", std::nullopt, "   ", "Good morning"},
        {"no account, no full name", std::nullopt, "", "Good morning"},
        {"spaces-only account name falls to nothing", person("   "), "Grace", "Good morning"},
    };
    for (const Case& c : cases) QVERIFY2(greetingTitle(c.account, at(9, 30), c.fullName) == c.greeting, c.name);
  }

  void fullNameFromItsSource() {
    // Swaps the full-name source for a stub that returns a fixed name.
    setFullUserNameSource([] { return QStringLiteral("Grace Hopper"); });
    // An empty QVariant means no account, so the name comes from the stub.
    QCOMPARE(HeaderRules().greeting(QVariant(), at(9, 30)), "Good morning, Grace");
    // Cleared before leaving so no later test sees the stub.
    setFullUserNameSource(nullptr);
    // The real source reads the account database; it never fails the call.
    (void)fullUserName();
  }

  void tickerWaitsForTheNextMinute() {
    // A tick is 60 s past the last whole minute: 59.5 s leaves 500 ms. Exactly on a minute waits a
    // full 60000, not 0.
    QCOMPARE(msUntilNextMinute(at(11, 59, 59, 500)), 500);
    QCOMPARE(msUntilNextMinute(at(11, 59, 0, 0)), 60'000);
    QCOMPARE(msUntilNextMinute(at(11, 59, 0, 1)), 59'999);

    QDateTime now = at(11, 59, 59, 500);
    // The lambda captures now by reference, so each assignment below moves the clock the ticker
    // reads.
    setDashboardClock([&now] { return now; });
    MinuteTicker ticker;
    // Built at 11:59:59.5, the ticker truncates to 11:59 and waits 500 ms.
    QCOMPARE(ticker.minute(), at(11, 59));
    QCOMPARE(ticker.nextTickIn(), 500);
    // The tick fires 20 ms late. The ticker snaps to 12:00 and waits 59980, so lateness does not
    // add up across ticks.
    now = at(12, 0, 0, 20);
    ticker.tick();
    QCOMPARE(ticker.minute(), at(12, 0));
    QCOMPARE(ticker.nextTickIn(), 59'980);
    // The greeting turns with it.
    QCOMPARE(greetingTitle(person("Ada"), ticker.minute(), ""), "Good afternoon, Ada");
    // Restores the clock so later tests use real time.
    setDashboardClock(nullptr);
  }

  void overviewSubtitles() {
    using S = SessionStatus;
    struct Case {
      QList<S> sessions;
      const char* subtitle;
    };
    // Done is ignored. Failed counts as needing you, and so does NeedsYou. Words follow the count:
    // "agent"/"agents", "needs"/"need". With nothing working or waiting, the page subtitle is
    // shown.
    const Case cases[] = {
        {{}, "Agents talk. You decide."},
        {{S::Done, S::Done}, "Agents talk. You decide."},
        {{S::Working, S::NeedsYou, S::Failed}, "1 agent working · 2 need you"},
        {{S::Working, S::Working, S::Working, S::Done}, "3 agents working"},
        {{S::NeedsYou}, "1 needs you"},
        {{S::Failed, S::Working}, "1 agent working · 1 needs you"},
    };
    // fromUtf8 because the separator is a non-ASCII middle dot.
    for (const Case& c : cases) QCOMPARE(overviewSubtitle(c.sessions), QString::fromUtf8(c.subtitle));
  }

  void asciiGridSizes() {
    struct Case {
      QSizeF size;
      int columns;
      int rows;
    };
    // The cases fit floor(width/7)+1 columns and floor(height/11)+1 rows, at least 1. For example,
    // 1100/7 is 157.1, which gives 158; 7 gives 2; negative sizes give 1.
    const Case cases[] = {
        {{1100, 100}, 158, 10}, {{0, 0}, 1, 1}, {{6.9, 10.9}, 1, 1}, {{7, 11}, 2, 2}, {{-5, -5}, 1, 1},
    };
    for (const Case& c : cases) {
      const AsciiGrid grid = asciiGrid(c.size);
      QCOMPARE(grid.columns, c.columns);
      QCOMPARE(grid.rows, c.rows);
      // One level per cell.
      QCOMPARE(grid.levels.size(), qsizetype(c.columns) * c.rows);
    }
  }

  void asciiGridPattern() {
    const AsciiGrid grid = asciiGrid({1100, 100});
    // The first cell: nx = ny = 0, b = sin(2.2 sin 0) = 0, v = 0.5^1.35.
    QCOMPARE(grid.level(0, 0), int(std::lround(std::pow(0.5, 1.35) * 9)));
    // A cell worked out by hand: r = 3, c = 40.
    const double nx = 40 * 7 / 1100.0, ny = 3 * 11 / 100.0;
    const double b = std::sin(26 * nx + 2.2 * std::sin(2.6 * ny + 5 * nx));
    const double v = std::pow(0.5 * std::cos(6.5 * ny - 4 * nx) * b + 0.5, 1.35);
    QCOMPARE(grid.level(3, 40), int(std::lround(v * 9)));
    // The pattern uses the whole ramp and depends on the size only.
    QSet<int> levels(grid.levels.begin(), grid.levels.end());
    // The ramp's two ends must both appear for this size.
    QVERIFY(levels.contains(0) && levels.contains(9));
    // Two grids of the same size are identical, so nothing random or time-based feeds the pattern.
    QCOMPARE(asciiGrid({1100, 100}).levels, grid.levels);
    QCOMPARE(QString(QChar(kAsciiRamp[2])), QString::fromUtf8("\u00b7"));
  }

  void asciiOpacityAndMask() {
    // Opacity runs from 0.18 at the lowest level to 0.68 at the highest.
    QCOMPARE(asciiOpacity(0), 0.18);
    QCOMPARE(asciiOpacity(9), 0.68);
    struct Case {
      double fraction;
      double mask;
    };
    // The mask is 0 up to 0.5, rises to 1 by 0.64, holds until 0.74, then falls to 0 by 0.86. The
    // midpoints 0.57 and 0.8 give 0.5.
    const Case cases[] = {{0, 0}, {0.5, 0}, {0.57, 0.5}, {0.64, 1}, {0.7, 1}, {0.74, 1}, {0.8, 0.5}, {0.86, 0}, {1, 0}};
    // Compared within 1e-9 because the ramps are computed in floating point.
    for (const Case& c : cases) QVERIFY2(qAbs(asciiMask(c.fraction) - c.mask) < 1e-9, qPrintable(QString::number(c.fraction)));
  }

  void notchKeysAndTip() {
    QStringList keys, labels;
    // The comma operator appends both lists for each shortcut, keeping keys and labels aligned.
    for (const NotchShortcut& s : notchShortcuts()) keys << s.keys, labels << s.label;
    QCOMPARE(keys, (QStringList{"Ctrl+Alt+Y", "Shift+Ctrl+Alt+Y", "Ctrl+Alt+N"}));
    QCOMPARE(labels, (QStringList{"Allow", "Always", "Deny"}));
    QCOMPARE(NotchCardRules().showMeTip(false), "Turn the notch on in Settings");
    QCOMPARE(NotchCardRules().showMeTip(true), "Opens the notch for a few seconds");
    // Offscreen there are no global keys, so the caps are hidden.
    QCOMPARE(NotchCardRules().hotKeysAvailable(), QGuiApplication::platformName() == "xcb");
  }
};

// QTEST_MAIN builds the GUI application, which the platform-name check reads.
QTEST_MAIN(TablesTest)
#include "tables_test.moc"
