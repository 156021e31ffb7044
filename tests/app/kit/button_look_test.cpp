/*
 * Checks how buttons are drawn and how small widgets decide what to show, each case in its own Qt
 * Test slot. `lookOf` turns hover, press, enable, fill and destructive flags into the state passed
 * to `buttonLook`, and supplies the theme's card and red colours. The `looks_data` rows feed
 * `looks`, and `hoverRules_data` feeds `hoverRules`. Later slots cover `capsuleWidth`,
 * digit-by-digit roll plans, both as a pure `rollPlan` call and as a `RollingPlan` object that
 * emits `changed`, and the badge and meta line of a spoken row.
 */
#include "app/kit/button_look.h"
#include "app/kit/rolling_plan.h"
#include "app/kit/spoken_row.h"
#include "app/kit/theme.h"

#include <QSignalSpy>
#include <QTest>

using namespace vesh::kit;

namespace {

// Expected colour wherever a look has no fill or no border.
const QColor clear(Qt::transparent);

// The parameter order differs from the brace list below, which runs kind, ink, destructive,
// filled, hovering, pressed, enabled. By default it uses the classic palette, a filled button and
// no destructive flag.
ButtonLook lookOf(ButtonKind::Value kind, bool hovering, bool pressed, bool enabled,
                  const ThemePalette &p = ThemePalette::of(Appearance::classic), bool filled = true,
                  bool destructive = false)
{
    const Theme *t = Theme::instance();
    // Card and red come from the same `Theme` singleton the expected rows read, so a row that
    // expects `card` compares against the very value passed in here.
    return buttonLook({kind, p.ink, destructive, filled, hovering, pressed, enabled}, p, t->card, t->red);
}

// Works on a copy, so the palette colour passed in is left unchanged; the hovered primary rows use
// it to expect ink at 85% alpha.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace

class ButtonLookTest : public QObject {
    Q_OBJECT
private slots:
    // The rows pin each kind's scale and opacity. A press shrinks Primary and Soft to 0.97, Circle
    // to 0.93 and Icon to 0.92. When disabled, Primary dims to 0.35 and Soft and Circle dim to
    // 0.4.
    void looks_data()
    {
        const ThemePalette &p = ThemePalette::of(Appearance::classic);
        const QColor white(Qt::white), card = Theme::instance()->card;
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("label");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        namespace K = ButtonKind;
        QTest::newRow("primary at rest") << int(K::Primary) << false << false << true << true << p.ink << white << clear << 1.0 << 1.0;
        QTest::newRow("primary hovered") << int(K::Primary) << true << false << true << true << withAlpha(p.ink, 0.85) << white << clear << 1.0 << 1.0;
        // Hover is also set here, so the fill stays the hover tint and only the scale changes.
        QTest::newRow("primary pressed") << int(K::Primary) << true << true << true << true << withAlpha(p.ink, 0.85) << white << clear << 0.97 << 1.0;
        QTest::newRow("primary disabled") << int(K::Primary) << false << false << false << true << p.ink << white << clear << 1.0 << 0.35;
        QTest::newRow("soft at rest") << int(K::Soft) << false << false << true << true << card << p.ink << p.line << 1.0 << 1.0;
        QTest::newRow("soft hovered") << int(K::Soft) << true << false << true << true << p.well << p.ink << p.line << 1.0 << 1.0;
        // A press without hover leaves a Soft button on its card fill; only the 0.97 shrink shows.
        QTest::newRow("soft pressed") << int(K::Soft) << false << true << true << true << card << p.ink << p.line << 0.97 << 1.0;
        QTest::newRow("soft disabled") << int(K::Soft) << false << false << false << true << card << p.ink << p.line << 1.0 << 0.4;
        QTest::newRow("circle filled") << int(K::Circle) << false << false << true << true << card << p.ink << p.line << 1.0 << 1.0;
        // Turning `filled` off makes both fill and border transparent. Hovering then adds the well
        // tint, but the border stays clear.
        QTest::newRow("circle unfilled") << int(K::Circle) << false << false << true << false << clear << p.ink << clear << 1.0 << 1.0;
        QTest::newRow("circle unfilled hovered") << int(K::Circle) << true << false << true << false << p.well << p.ink << clear << 1.0 << 1.0;
        // Being disabled does not cancel the press shrink for Circle: both 0.93 scale and 0.4
        // opacity apply.
        QTest::newRow("circle pressed disabled") << int(K::Circle) << false << true << false << true << card << p.ink << p.line << 0.93 << 0.4;
        QTest::newRow("icon at rest") << int(K::Icon) << false << false << true << true << clear << p.muted << clear << 1.0 << 1.0;
        QTest::newRow("icon hovered") << int(K::Icon) << true << false << true << true << p.well << p.ink << clear << 1.0 << 1.0;
        // An Icon button ignores `enabled`: disabled, hovered and pressed, it gets the hover tint,
        // 0.92 scale and full opacity.
        QTest::newRow("icon disabled keeps its look") << int(K::Icon) << true << true << false << true << p.well << p.ink << clear << 0.92 << 1.0;
    }
    void looks()
    {
        QFETCH(int, kind);
        QFETCH(bool, hovering);
        QFETCH(bool, pressed);
        QFETCH(bool, enabled);
        QFETCH(bool, filled);
        // `filled` is passed through explicitly, and `destructive` keeps its false default.
        const ButtonLook l = lookOf(ButtonKind::Value(kind), hovering, pressed, enabled,
                                   ThemePalette::of(Appearance::classic), filled);
        QTEST(l.fill, "fill");
        QTEST(l.label, "label");
        QTEST(l.border, "border");
        // Scale and opacity are doubles, so `QTEST` compares them fuzzily instead of bit for bit.
        QTEST(l.scale, "scale");
        QTEST(l.opacity, "opacity");
    }

    // The destructive flag replaces the ink label with the theme's red.
    void destructiveSoftButtonIsRed()
    {
        const ButtonLook l = lookOf(ButtonKind::Soft, false, false, true, ThemePalette::of(Appearance::classic), true, true);
        QCOMPARE(l.label, Theme::instance()->red);
    }

    // For both the blue and the plum palette, hover fill and border follow the palette, but the
    // resting fill stays the theme's card colour.
    void palettesChangeBorderAndHoverButNotTheGround()
    {
        for (const ThemePalette *p : {&ThemePalette::of(Appearance::blue), &ThemePalette::of(Appearance::plum)}) {
            const ButtonLook hovered = lookOf(ButtonKind::Soft, true, false, true, *p);
            const ButtonLook rest = lookOf(ButtonKind::Soft, false, false, true, *p);
            QCOMPARE(hovered.fill, p->well);
            QCOMPARE(rest.border, p->line);
            QCOMPARE(rest.fill, Theme::instance()->card);
        }
    }

    // Only the Icon kind hovers on pointer entry while disabled. The slot below also checks that
    // leaving always gives false, whatever the kind.
    void hoverRules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hoverOnEnter");
        QTest::newRow("primary") << int(ButtonKind::Primary) << true << true;
        QTest::newRow("primary disabled") << int(ButtonKind::Primary) << false << false;
        QTest::newRow("soft disabled") << int(ButtonKind::Soft) << false << false;
        QTest::newRow("circle disabled") << int(ButtonKind::Circle) << false << false;
        QTest::newRow("icon disabled") << int(ButtonKind::Icon) << false << true;
    }
    void hoverRules()
    {
        QFETCH(int, kind);
        QFETCH(bool, enabled);
        QFETCH(bool, hoverOnEnter);
        QCOMPARE(hoverAfterPointer(ButtonKind::Value(kind), true, enabled), hoverOnEnter);
        QCOMPARE(hoverAfterPointer(ButtonKind::Value(kind), false, enabled), false);
    }

    // For Primary, the result equals 60 + 32. For Soft, 60 and 28 give 84.64, less than their sum,
    // so the two kinds use different rules.
    void capsuleWidths()
    {
        QCOMPARE(capsuleWidth(ButtonKind::Primary, 60, 32), 92.0);
        QCOMPARE(capsuleWidth(ButtonKind::Soft, 60, 28), 84.64);
    }

    // Glyphs line up from the right. Against "$1,000", the old "$999" sits under the last four
    // places and the first two have an empty previous glyph. Every place changes, so all six roll.
    // A growing value gives direction 1.
    void rollingPlanAlignsAtTheRight()
    {
        const RollPlan grow = rollPlan(QStringLiteral("$999"), QStringLiteral("$1,000"), 999, 1000);
        QCOMPARE(grow.direction, 1);
        QCOMPARE(grow.glyphs.size(), size_t(6));
        QStringList previous, rolls;
        for (const RollGlyph &g : grow.glyphs) {
            previous << g.previous;
            rolls << (g.rolls ? "y" : "n");
        }
        QCOMPARE(previous, (QStringList{"", "", "$", "9", "9", "9"}));
        QCOMPARE(rolls, (QStringList{"y", "y", "y", "y", "y", "y"}));

        // Only "4" → "9" differs, so just one glyph rolls.
        const RollPlan tail = rollPlan(QStringLiteral("1,204 tokens"), QStringLiteral("1,209 tokens"), 1204, 1209);
        int rolling = 0;
        for (const RollGlyph &g : tail.glyphs)
            rolling += g.rolls;
        QCOMPARE(rolling, 1); // only the last digit
        // A shrinking value gives direction -1, and identical text rolls nothing.
        QCOMPARE(rollPlan("12", "8", 12, 8).direction, -1);
        QCOMPARE(rollPlan("5", "5", 5, 5).glyphs.front().rolls, false);
        // A glyph of several code units moves as one.
        QCOMPARE(rollPlan("1👍🏽", "2👍🏽", 1, 2).glyphs.size(), size_t(2));
    }

    // `glyphs()` returns variants that hold `RollGlyph`, and `replan()` builds the plan at once.
    // The first plan has no earlier text, so nothing rolls.
    void rollingPlanWaitsForTextAndValue()
    {
        RollingPlan plan;
        plan.setText("$9");
        plan.setValue(9);
        plan.replan();
        QCOMPARE(plan.glyphs().size(), 2);
        QVERIFY(!plan.glyphs().back().value<RollGlyph>().rolls); // the first figure does not roll
        // The text arrives before the value: still one plan, direction down.
        QSignalSpy spy(&plan, &RollingPlan::changed);
        plan.setText("$7");
        plan.setValue(7);
        // No `replan` here: setting text and then value must lead, through the event loop, to
        // exactly one `changed`. `QTRY_COMPARE_WITH_TIMEOUT` spins the loop for up to 60 000 ms
        // until the count reaches 1.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 60'000);
        QCOMPARE(plan.direction(), -1);
        QVERIFY(!plan.glyphs().front().value<RollGlyph>().rolls); // "$" stays
        // From "$9" to "$7", only the right-hand digit rolls, downward.
        QVERIFY(plan.glyphs().back().value<RollGlyph>().rolls);
    }

    // Badge colours come from the theme for Approval (orange) and StopFailure (red), but from the
    // palette for Summary. `spokenMetaLine` joins the name, a middle dot and the local time. en_US
    // gives a 12-hour "3:42 … PM", and de_DE and the C locale give "15:42".
    void spokenRowRules()
    {
        const ThemePalette &p = ThemePalette::of(Appearance::blue);
        QCOMPARE(speechBadge(u"Approval", p).symbol, QStringLiteral("hand.raised.fill"));
        QCOMPARE(speechBadge(u"Approval", p).color, Theme::instance()->orange);
        QCOMPARE(speechBadge(u"Summary", p).color, p.green);
        QCOMPARE(speechBadge(u"StopFailure", p).symbol, QStringLiteral("exclamationmark"));
        QCOMPARE(speechBadge(u"StopFailure", p).color, Theme::instance()->red);
        const QDateTime at(QDate(2025, 3, 14), QTime(15, 42));
        const QString line = spokenMetaLine(QStringLiteral("Session"), at, QLocale("en_US"));
        // On failure, `VERIFY2` prints the actual line. Start and end are checked apart, so
        // whatever separates the minutes from "PM" is left unchecked.
        QVERIFY2(line.startsWith(QStringLiteral("Session \u00b7 3:42")), qPrintable(line));
        QVERIFY(line.endsWith(QStringLiteral("PM")));
        // A name holding a placeholder stays as it is.
        QVERIFY(spokenMetaLine(QStringLiteral("%2 <b>x</b>"), at, QLocale("de_DE"))
                    .startsWith(QStringLiteral("%2 <b>x</b> \u00b7 15:42")));
        // Hours and minutes only, also where the locale is plain C.
        QCOMPARE(spokenMetaLine(QStringLiteral("web"), at, QLocale::c()), QStringLiteral("web \u00b7 15:42"));
    }
};

// `QTEST_MAIN` builds the application object and runs every private slot. The `.moc` include is
// needed because `Q_OBJECT` is declared in this `.cpp`.
QTEST_MAIN(ButtonLookTest)
#include "button_look_test.moc"
