// The pages' rules as tables: the speed label at every slider step, the
// paused banner per account state, account dates, rows and states, server
// titles, the avatar's frames, and the settings panes' tables.
#include "app/dashboard/settings/account_texts.h"
#include "app/dashboard/workspace/servers_page.h"
#include "app/dashboard/settings/settings_panes.h"
#include "app/dashboard/settings/settings_rules.h"
#include "app/dashboard/voice/voice_avatar.h"
#include "app/dashboard/voice/voice_texts.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace vesh::dashboard;
using vesh::app::AccountState;
using vesh::app::SettingsPane;

// Checks the dashboard's text, date and avatar helpers with table-driven QtTest cases: each
// `_data` slot fills named columns row by row, and its sibling slot fetches one row and compares
// the helper's result with it. initTestCase fixes the process time zone and the default locale
// before any other slot runs, so every date and number shown by later slots comes out the same on
// any machine. The local helpers build a subscription, flatten account rows into one string each,
// paint an avatar into an image, and measure how far two images differ. The two metatype
// declarations let the optional banner and the problems struct be carried through QTest columns.
Q_DECLARE_METATYPE(std::optional<Pause>)
Q_DECLARE_METATYPE(PauseProblems)

namespace {

// Only the status and the active flag vary; plan and credit figures are fixed, and callers set
// dates afterwards. In US English the credits come out as "980 of 150,000 left".
vesh::app::Subscription subscription(bool active, const QString& status = QStringLiteral("active")) {
  vesh::app::Subscription s;
  s.status = status;
  s.active = active;
  s.planId = QStringLiteral("monthly");
  s.planName = QStringLiteral("Monthly");
  s.creditsTotal = 150000;
  s.creditsRemaining = 980;
  return s;
}

// Each row becomes "title: [tag+] value", or "title: value" when the tag is empty; the sign is +
// for a good tag and - otherwise. One string comparison then checks title, tag, tag quality and
// value together, e.g. "Plan: [Active+] …".
QStringList shown(const QList<AccountRow>& rows) {
  QStringList lines;
  for (const auto& row : rows)
    lines << row.title + ": " + (row.tag.isEmpty() ? QString() : "[" + row.tag + (row.tagGood ? "+" : "-") + "] ") +
                 row.value;
  return lines;
}

// The whole avatar at time t, painted into a transparent 60×60 premultiplied image with a faint
// outline; the reference against which identical and differing moments are compared.
QImage avatarImage(double t) {
  QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintAvatar(painter, t, 60, QColor(0, 0, 0, 20));
  return image;
}

// The largest difference of one colour channel between two square images
// of one size inside their circle (the antialiased edge left out), and the
// mean difference over all, in steps of 1/255.
std::pair<int, double> difference(const QImage& a, const QImage& b) {
  // Both images must have the same size and be square; the loop reads b at a's coordinates and
  // takes the radius from a's width.
  int largest = 0;
  qint64 sum = 0;
  const double r = a.width() / 2.0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // A pixel is inside when its centre lies more than two pixels within the radius: for 60 px,
      // r is 30, so centres closer than 28 to the middle. Edge pixels still count towards the
      // mean.
      const bool inside = std::hypot(x + 0.5 - r, y + 0.5 - r) < r - 2;
      for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
        if (inside) largest = std::max(largest, std::abs(d));
        sum += std::abs(d);
      }
    }
  // The sum covers four channels per pixel, so dividing by four times the pixel count gives the
  // mean absolute difference of one channel.
  return {largest, double(sum) / (4.0 * a.width() * a.height())};
}

}  // namespace

class TextsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Setting TZ and then calling tzset makes the C library's local time UTC, so the local day of
    // a timestamp is its UTC day; accountDatesInTheLocale depends on this.
    qputenv("TZ", "UTC");
    tzset();
    // Later helpers that take no locale format in US English, e.g. the period-end date inside the
    // credits banner.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }

  // Every position of the slider (0.7 to 1.2 in steps of 0.05), reached the
  // way the slider reaches it: by adding steps, with the float error that brings.
  void speedLabelAtEverySliderStep() {
    const QStringList expected{"0.7×", "0.75×", "0.8×", "0.85×", "0.9×", "0.95×",
                               "1.0×", "1.05×", "1.1×", "1.15×", "1.2×"};
    QStringList labels;
    // Each value is computed as 0.7 + step × 0.05, so most carry binary rounding error, yet every
    // label must still show two decimals at most.
    for (int step = 0; step <= 10; ++step) labels << speedLabel(0.7 + step * 0.05);
    QCOMPARE(labels, expected);
    // Beyond the slider's range, a second decimal is kept when it is not zero.
    QCOMPARE(speedLabel(1.25), QStringLiteral("1.25×"));
    QCOMPARE(speedLabel(2.0), QStringLiteral("2.0×"));  // one zero dropped, not both
  }

  // A button's last press that came to nothing is said on the banner whose
  // button it is: signed out the sign-in's, with a plan to choose or credits
  // to add the plans page's; with the page to copy when no browser opened it.
  void pausedBanner_data() {
    // Columns: the account state, the last presses' problems, and the banner expected, with
    // nullopt meaning none is shown.
    QTest::addColumn<AccountState>("state");
    QTest::addColumn<PauseProblems>("problems");
    QTest::addColumn<std::optional<Pause>>("banner");
    // A state holding only a kind and an optional period-end text.
    auto state = [](AccountState::Kind kind, std::optional<QString> periodEnd = std::nullopt) {
      AccountState s;
      s.kind = kind;
      s.periodEnd = std::move(periodEnd);
      return s;
    };
    const QString why = QStringLiteral("Sign-in can't start: no sign-in service address is set.");
    const QString failed = QStringLiteral("Sign-in didn't finish: Access denied");
    const QString noBrowser = QStringLiteral("Sign-in couldn't open a browser: copy the address.");
    const QString page = QStringLiteral("https://auth.example.com/auth/v1/authorize?provider=google");
    const QString noPlans = QStringLiteral("No browser opened the plans page: copy the address.");
    const QString plansPage = QStringLiteral("https://veshagent.com/#pricing");
    // From the rows below, the first two fields are the sign-in's message and address to copy, the
    // last two the plans page's message and address.
    const PauseProblems none;
    const PauseProblems signInNotStarted{why, "", "", ""};
    const PauseProblems signInUnopened{noBrowser, page, "", ""};
    const PauseProblems plansUnopened{"", "", noPlans, plansPage};
    const PauseProblems both{noBrowser, page, noPlans, plansPage};
    auto credits = [](const QString& detail, const QString& error = {}, const QString& address = {}) {
      // The credits banner has a fixed title and button; only the detail, error and address vary.
      return std::optional(Pause{"Tovi is out of voice credits", detail, "Add credits", error, address});
    };
    auto signIn = [](const QString& error, const QString& address = {}) {
      return std::optional(Pause{"Sign in to use Tovi",
                                 "Tovi speaks your updates once you're signed in with an active plan.", "Sign in",
                                 error, address});
    };
    auto plans = [](const QString& error = {}, const QString& address = {}) {
      return std::optional(Pause{"Tovi is paused",
                                 "Your plan isn't active. The notch and dashboard keep working; renew to hear your "
                                 "agents again.",
                                 "See plans", error, address});
    };
    const QString refill = QStringLiteral("Add credits on our website, or wait for your refill.");
    // A readable period end adds the renewal date in the locale to the refill sentence; an absent
    // or unreadable one leaves the plain sentence.
    QTest::newRow("credits exhausted, period end")
        << state(AccountState::Kind::CreditsExhausted, "2026-01-31T09:30:00Z") << none
        << credits("Add credits on our website, or wait for your refill, renewing Jan 31, 2026.");
    QTest::newRow("credits exhausted, no period end")
        << state(AccountState::Kind::CreditsExhausted) << none << credits(refill);
    QTest::newRow("credits exhausted, period end unreadable")
        << state(AccountState::Kind::CreditsExhausted, "soon") << none << credits(refill);
    // A sign-in problem stays off the credits banner, because its button is the plans page's; the
    // plans problem in the next row does show.
    QTest::newRow("credits exhausted, a sign-in error")
        << state(AccountState::Kind::CreditsExhausted) << signInUnopened << credits(refill);
    QTest::newRow("credits exhausted, no browser for the plans page")
        << state(AccountState::Kind::CreditsExhausted) << both << credits(refill, noPlans, plansPage);
    QTest::newRow("signed out") << state(AccountState::Kind::SignedOut) << none << signIn("");
    QTest::newRow("signed out, a sign-in that could not start")
        << state(AccountState::Kind::SignedOut) << signInNotStarted << signIn(why);
    QTest::newRow("signed out, a sign-in that failed")
        << state(AccountState::Kind::SignedOut) << PauseProblems{failed, "", "", ""} << signIn(failed);
    // With both problems present, a signed-out banner shows only the sign-in's message and
    // address.
    QTest::newRow("signed out, no browser for the sign-in")
        << state(AccountState::Kind::SignedOut) << both << signIn(noBrowser, page);
    // A plans problem alone leaves the sign-in banner without error.
    QTest::newRow("signed out, no browser for the plans page")
        << state(AccountState::Kind::SignedOut) << plansUnopened << signIn("");
    QTest::newRow("no subscription") << state(AccountState::Kind::NoSubscription) << none << plans();
    QTest::newRow("no subscription, a sign-in error")
        << state(AccountState::Kind::NoSubscription) << signInUnopened << plans();
    // The plans banner carries the plans page's message and address, never the sign-in's.
    QTest::newRow("no subscription, no browser for the plans page")
        << state(AccountState::Kind::NoSubscription) << plansUnopened << plans(noPlans, plansPage);
    // Offline and active states show no banner, even with both problems present.
    QTest::newRow("offline") << state(AccountState::Kind::Offline) << both << std::optional<Pause>();
    QTest::newRow("active") << state(AccountState::Kind::Active, "2026-01-31T09:30:00Z") << both
                            << std::optional<Pause>();
  }

  void pausedBanner() {
    QFETCH(AccountState, state);
    QFETCH(PauseProblems, problems);
    QFETCH(std::optional<Pause>, banner);
    const auto got = vesh::dashboard::pausedBanner(state, problems);
    // Presence is compared first; a row expecting no banner ends there, so fields are read only
    // when both exist.
    QCOMPARE(got.has_value(), banner.has_value());
    if (!banner) return;
    QCOMPARE(got->title, banner->title);
    QCOMPARE(got->detail, banner->detail);
    QCOMPARE(got->button, banner->button);
    QCOMPARE(got->error, banner->error);
    QCOMPARE(got->address, banner->address);
  }

  void internetDates_data() {
    QTest::addColumn<QString>("text");
    // Accepted forms need a full time with seconds, a T, and Z or a ±hh:mm offset; every other row
    // must be refused.
    QTest::addColumn<QString>("utc");  // empty: refused
    QTest::newRow("Z") << "2026-01-31T09:30:00Z" << "2026-01-31T09:30:00.000Z";
    QTest::newRow("fraction") << "2026-01-31T09:30:00.123Z" << "2026-01-31T09:30:00.123Z";
    // Fraction digits beyond milliseconds are not kept.
    QTest::newRow("long fraction") << "2026-01-31T09:30:00.123456Z" << "2026-01-31T09:30:00.123Z";
    QTest::newRow("+01:00") << "2026-01-31T09:30:00+01:00" << "2026-01-31T08:30:00.000Z";
    // An offset west of UTC moves the instant forward: 23:30 plus 5:30 is 05:00 on the next day.
    QTest::newRow("-05:30") << "2026-01-31T23:30:00-05:30" << "2026-02-01T05:00:00.000Z";
    QTest::newRow("date only") << "2026-01-31" << "";
    QTest::newRow("no zone") << "2026-01-31T09:30:00" << "";
    QTest::newRow("space for T") << "2026-01-31 09:30:00Z" << "";
    QTest::newRow("zone without colon") << "2026-01-31T09:30:00+0100" << "";
    QTest::newRow("no seconds") << "2026-01-31T09:30Z" << "";
    QTest::newRow("February 30") << "2026-02-30T09:30:00Z" << "";
    QTest::newRow("hour 24") << "2026-01-31T24:00:00Z" << "";
    QTest::newRow("offset hour 24") << "2026-01-31T09:30:00+24:00" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("trailing text") << "2026-01-31T09:30:00Zx" << "";
  }

  void internetDates() {
    QFETCH(QString, text);
    QFETCH(QString, utc);
    const auto parsed = parseInternetDate(text);
    // A refused text must also give no account date, so the date formatter refuses exactly what
    // the parser refuses.
    if (utc.isEmpty()) {
      // If the text was wrongly accepted, the message shows what it parsed to.
      QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODateWithMs) : QString()));
      QCOMPARE(accountDate(text), std::nullopt);
      return;
    }
    QVERIFY(parsed);
    // Converting to UTC before comparing is what checks the offset rows' shift.
    QCOMPARE(parsed->toUTC().toString(Qt::ISODateWithMs), utc);
  }

  // Shown as the locale's medium date of the local day.
  void accountDatesInTheLocale() {
    // An explicit locale is passed here rather than relying on the default.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(accountDate("2026-01-31T09:30:00Z", us), QStringLiteral("Jan 31, 2026"));
    // Half a second more does not change the day shown.
    QCOMPARE(accountDate("2026-01-31T09:30:00.5Z", us), accountDate("2026-01-31T09:30:00Z", us));
    QCOMPARE(accountDate("2026-02-01T00:30:00+01:00", us), QStringLiteral("Jan 31, 2026"));  // TZ is UTC here
    const QLocale de(QLocale::German, QLocale::Germany);
    // value_or turns a missing result into a readable mismatch instead of a comparison with
    // nullopt.
    QCOMPARE(accountDate("2026-01-31T09:30:00Z", de).value_or("none"), QStringLiteral("31. Jan. 2026"));
  }

  // Underscores become spaces and each word is capitalised with the rest lower-cased; an empty
  // status stays empty.
  void titleCase_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shown");
    QTest::newRow("snake") << "past_due" << "Past Due";
    QTest::newRow("words") << "PAST due" << "Past Due";
    QTest::newRow("one") << "canceled" << "Canceled";
    QTest::newRow("empty") << "" << "";
  }

  void titleCase() {
    QFETCH(QString, status);
    QFETCH(QString, shown);
    QCOMPARE(vesh::dashboard::titleCase(status), shown);
  }

  void accountRows_data() {
    QTest::addColumn<vesh::app::Account>("account");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("button");
    // Brace order: email, name, and no subscription.
    vesh::app::Account none{"ana@example.com", "Ana", std::nullopt};
    QTest::newRow("no subscription") << none << QStringList{"Email: ana@example.com", "Plan: No plan yet"}
                                     << "Subscribe";

    vesh::app::Account inactive = none;
    // An inactive plan shows its titled status as a bad tag and no credit or date rows, although a
    // period end is set.
    inactive.subscription = subscription(false, "past_due");
    inactive.subscription->periodEnd = "2026-01-31T09:30:00Z";
    QTest::newRow("inactive") << inactive
                              << QStringList{"Email: ana@example.com", "Plan: [Past Due-] Vesh Agent Monthly"}
                              << "Subscribe";

    vesh::app::Account renewing = none;
    renewing.subscription = subscription(true);
    // A period end with a fraction and a renewal with a +00:00 offset are both readable, so both
    // date rows appear.
    renewing.subscription->periodEnd = "2026-01-31T09:30:00.250Z";
    renewing.subscription->renewsAt = "2026-02-28T09:30:00+00:00";
    QTest::newRow("renewing") << renewing
                              << QStringList{"Email: ana@example.com", "Plan: [Active+] Vesh Agent Monthly",
                                             "Voice credits: 980 of 150,000 left", "Credits refill: Jan 31, 2026",
                                             "Renews: Feb 28, 2026"}
                              << "Manage plan";

    vesh::app::Account ending = renewing;
    // Cancelling at period end turns the renewal row's title from "Renews" into "Ends" with the
    // same date.
    ending.subscription->cancelAtPeriodEnd = true;
    QTest::newRow("ending") << ending
                            << QStringList{"Email: ana@example.com", "Plan: [Active+] Vesh Agent Monthly",
                                           "Voice credits: 980 of 150,000 left", "Credits refill: Jan 31, 2026",
                                           "Ends: Feb 28, 2026"}
                            << "Manage plan";

    vesh::app::Account lifetime = none;
    lifetime.subscription = subscription(true);
    // A lifetime plan id gives a fixed "Never · lifetime" renewal row, and with no period end
    // there is no refill row.
    lifetime.subscription->planId = "lifetime";
    lifetime.subscription->planName = "Lifetime";
    QTest::newRow("lifetime") << lifetime
                              << QStringList{"Email: ana@example.com", "Plan: [Active+] Vesh Agent Lifetime",
                                             "Voice credits: 980 of 150,000 left", "Renews: Never · lifetime"}
                              << "Manage plan";

    // An unreadable renewal date gives way to the lifetime rule, or to nothing.
    vesh::app::Account odd = lifetime;
    // A date without a time is refused by the parser, as in internetDates, so neither date gives a
    // row.
    odd.subscription->renewsAt = "2026-02-28";
    odd.subscription->periodEnd = "next month";
    QTest::newRow("lifetime, dates unreadable") << odd
        << QStringList{"Email: ana@example.com", "Plan: [Active+] Vesh Agent Lifetime",
                       "Voice credits: 980 of 150,000 left", "Renews: Never · lifetime"}
        << "Manage plan";
    odd.subscription->planId = "monthly";
    odd.subscription->planName = "Monthly";
    // On a monthly plan nothing replaces the unreadable dates, so both date rows go.
    QTest::newRow("monthly, dates unreadable") << odd
        << QStringList{"Email: ana@example.com", "Plan: [Active+] Vesh Agent Monthly",
                       "Voice credits: 980 of 150,000 left"}
        << "Manage plan";
  }

  void accountRows() {
    QFETCH(vesh::app::Account, account);
    QFETCH(QStringList, rows);
    QFETCH(QString, button);
    // The row value adds the app's name before the plan name, as the expected rows show.
    QCOMPARE(shown(vesh::dashboard::accountRows(account, QLocale(QLocale::English, QLocale::UnitedStates))), rows);
    // "Subscribe" goes with no subscription or an inactive one, "Manage plan" with an active one.
    QCOMPARE(planButtonText(account), button);
  }

  void accountPaneStates() {
    // When the first argument is true the second does not matter; when it is false, the second
    // chooses between a session without account and signed out.
    QCOMPARE(accountPaneState(true, false), AccountPaneState::Account);
    QCOMPARE(accountPaneState(true, true), AccountPaneState::Account);
    QCOMPARE(accountPaneState(false, true), AccountPaneState::SessionWithoutAccount);
    QCOMPARE(accountPaneState(false, false), AccountPaneState::SignedOut);
  }

  // The pane offers the page of the button it shows: the sign-in page signed
  // out, the plans page with an account, neither while the account loads.
  void paneCopyAddresses() {
    const QString signIn = QStringLiteral("https://auth.example.com/auth/v1/authorize?provider=google");
    const QString plans = QStringLiteral("https://veshagent.com/#pricing");
    QCOMPARE(paneCopyAddress(AccountPaneState::SignedOut, signIn, plans), signIn);
    // With no sign-in address there is nothing to copy, even though the plans address exists.
    QCOMPARE(paneCopyAddress(AccountPaneState::SignedOut, "", plans), QString());
    QCOMPARE(paneCopyAddress(AccountPaneState::Account, signIn, plans), plans);
    QCOMPARE(paneCopyAddress(AccountPaneState::Account, signIn, ""), QString());
    // While a session has no account yet, neither address is offered.
    QCOMPARE(paneCopyAddress(AccountPaneState::SessionWithoutAccount, signIn, plans), QString());
  }

  void serverTitles_data() {
    QTest::addColumn<QString>("framework");
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<QString>("title");
    // Runtime names, matched regardless of case, give the last folder of the working directory; a
    // trailing slash is ignored.
    QTest::newRow("Node") << "Node" << "/home/ana/code/shop" << "shop";
    QTest::newRow("python3") << "python3" << "/home/ana/proj" << "proj";
    QTest::newRow("PYTHON3") << "PYTHON3" << "/home/ana/proj/" << "proj";
    for (const char* runtime : {"bun", "deno", "python", "ruby", "java", "php", "go"})
      QTest::newRow(runtime) << runtime << "/srv/site" << "site";
    // A framework name that is not a runtime stays as the title.
    QTest::newRow("Vite") << "Vite" << "/home/ana/code/shop" << "Vite";
    // Without a folder, the runtime's own name is the title.
    QTest::newRow("Node, no folder") << "Node" << "" << "Node";
    QTest::newRow("golang is no runtime name") << "golang" << "/srv/site" << "golang";
  }

  void serverTitles() {
    QFETCH(QString, framework);
    QFETCH(QString, cwd);
    QFETCH(QString, title);
    QCOMPARE(serverTitle(framework, cwd), title);
  }

  // The frame depends on the time and size alone; the hues come round every
  // 14 s while the blobs keep moving; blobs circle the centre at 0.22 d.
  void avatarFrames() {
    // Two frames for one time and size must match in disc colour and in every blob's colour and
    // centre.
    const AvatarFrame a = avatarFrame(1000.0, 60), b = avatarFrame(1000.0, 60);
    QCOMPARE(a.disc, b.disc);
    QCOMPARE(a.blobs.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(a.blobs[i].color, b.blobs[i].color);
      QCOMPARE(a.blobs[i].center, b.blobs[i].center);
    }
    // Fourteen seconds later the disc colour is back to the same value while the first blob has
    // moved.
    const AvatarFrame later = avatarFrame(1014.0, 60);
    QCOMPARE(later.disc.rgba(), a.disc.rgba());
    QVERIFY(later.blobs[0].center != a.blobs[0].center);

    const AvatarFrame start = avatarFrame(0, 100);
    // Hue, saturation and value are compared within 0.002, allowing for the colour's integer
    // storage.
    auto near = [](double a, double b) { return std::abs(a - b) < 0.002; };
    QVERIFY(near(start.disc.hsvHueF(), 0.04));
    // For size 100 the diameters are 1.1, 0.95 and 0.85 of the size.
    QCOMPARE(start.blobs[0].diameter, 110.0);
    QCOMPARE(start.blobs[1].diameter, 95.0);
    QCOMPARE(start.blobs[2].diameter, 85.0);
    // At time 0 the first blob sits 0.22 × 100 = 22 to the right of the centre; the second is the
    // same distance away at 2.1 radians.
    QCOMPARE(start.blobs[0].center, QPointF(50 + 22, 50));  // phase 0
    QVERIFY(std::abs(start.blobs[1].center.x() - (50 + 22 * std::cos(2.1))) < 1e-9);
    QVERIFY(std::abs(start.blobs[1].center.y() - (50 + 22 * std::sin(2.1))) < 1e-9);
    QVERIFY(near(start.blobs[2].color.hsvHueF(), 0.92));
    QVERIFY(near(start.blobs[2].color.hsvSaturationF(), 0.78));
    QVERIFY(near(start.blobs[2].color.valueF(), 0.88));
    // Half of a hue turn later the disc is on the far side of the circle.
    QVERIFY(near(avatarFrame(7, 100).disc.hsvHueF(), 0.54));

    // Drawn twice at one moment: the same pixels; a moment later: others.
    QCOMPARE(avatarImage(500.25), avatarImage(500.25));
    QVERIFY(avatarImage(500.25) != avatarImage(503.0));
    // Pins the input that avatarTime maps to zero on the avatar's clock.
    QCOMPARE(avatarTime(978307200000), 0.0);
  }

  // The frames shown on screen, stacked from images made once, look like the
  // avatar painted whole: at several moments, sizes and pixel ratios, and
  // again after the size changed and back.
  void avatarRendererMatchesThePainting() {
    // One renderer serves every case, so whatever it keeps from earlier frames must be rebuilt
    // when the size goes from 60 to 44 and back.
    AvatarRenderer renderer;
    const QColor outline(0, 0, 0, 20);
    for (double d : {60.0, 44.0, 60.0})
      for (qreal dpr : {1.0, 2.0})
        for (double t : {0.0, 500.25, 1234.5, 8e8 + 0.7}) {
          const QImage fast = renderer.frame(t, d, outline, dpr);
          // The reference has the fast frame's pixel size, and scaling the painter by the pixel
          // ratio lets paintAvatar draw in logical units, as the renderer is asked to.
          QImage whole(fast.size(), QImage::Format_ARGB32_Premultiplied);
          whole.fill(Qt::transparent);
          QPainter painter(&whole);
          painter.scale(dpr, dpr);
          paintAvatar(painter, t, d, outline);
          painter.end();
          const auto [largest, mean] = difference(fast, whole);
          const QByteArray where = QByteArray::number(t) + " at " + QByteArray::number(d) + " × " + QByteArray::number(dpr);
          // Limits in steps of 1/255: a mean under 1.5 over all pixels, and at most 6 on any
          // channel inside the circle.
          QVERIFY2(mean < 1.5, where + ": mean " + QByteArray::number(mean));
          QVERIFY2(largest <= 6, where + ": largest " + QByteArray::number(largest));
        }
    // A frame is the time's alone.
    const QImage once = renderer.frame(321.5, 60, outline);
    // A frame for another time in between must not change the next frame for 321.5, so no state
    // from earlier times carries over.
    renderer.frame(99, 60, outline);
    QCOMPARE(renderer.frame(321.5, 60, outline), once);
  }

  void settingsPanes() {
    QStringList panes;
    // Each pane gives "title/symbol", checked in the order allPanes returns.
    for (SettingsPane pane : allPanes()) panes << paneTitle(pane) + "/" + paneSymbol(pane);
    QCOMPARE(panes, (QStringList{"General/gearshape", "Appearance/paintbrush", "Notch/macbook",
                                 "Notifications/bell", "Permissions/hand.raised", "Account/person.crop.circle",
                                 "About/info.circle"}));
    auto rows = [](SettingsPane pane) {
      QStringList list;
      for (const auto& row : paneRows(pane))
        list << QString::fromUtf8(row.title) + (row.member ? "=" + QString::fromLatin1(row.member) : QString());
      return list;
    };
    QCOMPARE(rows(SettingsPane::General), (QStringList{"Open Vesh Agent when you log in=launchAtLogin",
                                                       "Show icon in the system tray=showMenuBarIcon"}));
    QCOMPARE(rows(SettingsPane::Notch),
             (QStringList{"Show Vesh Agent in the notch=notchEnabled", "Expand on hover=notchExpandOnHover",
                          "Open when an agent needs permission=notchOpenOnApproval"}));
    QCOMPARE(rows(SettingsPane::Notifications), (QStringList{"When an agent needs permission=notifyOnPermission",
                                                             "When an agent finishes=notifyOnFinish"}));
    QCOMPARE(rows(SettingsPane::About), (QStringList{"Version", "This computer"}));
    QVERIFY(paneRows(SettingsPane::Permissions).empty());
    // Every switch names a property the preferences really have.
    const QMetaObject& preferences = vesh::app::Preferences::staticMetaObject;
    // Every member except launchAtLogin must name a property on the preferences' meta-object;
    // launchAtLogin is left out of this check.
    for (SettingsPane pane : allPanes())
      for (const auto& row : paneRows(pane))
        if (row.member && QByteArray(row.member) != "launchAtLogin")
          QVERIFY2(preferences.indexOfProperty(row.member) >= 0, row.member);
    // An empty version is shown as a dash.
    QCOMPARE(versionText(""), QStringLiteral("—"));
    QCOMPARE(versionText("0.1.0"), QStringLiteral("0.1.0"));
  }

  void ruleRows() {
    // The input holds a duplicate, and the three rows show that duplicates are kept in order.
    const auto rows = vesh::dashboard::ruleRows({{"Bash", "pnpm test"}, {"Read", ""}, {"Bash", "pnpm test"}});
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (RuleRow{"Bash", "pnpm test", "pnpm test", false}));
    // A rule with an empty pattern is shown as "any" with the last flag true; a non-empty one is
    // shown as given with the flag false.
    QCOMPARE(rows[1], (RuleRow{"Read", "", "any", true}));
    QCOMPARE(rows[2], rows[0]);
  }
};

// Creates the application and runs the private slots in the order they are declared, initTestCase
// first; the moc include is needed because the Q_OBJECT class lives in this file.
QTEST_MAIN(TextsTest)
#include "texts_test.moc"
