/*
 * Checks the Theme singleton and its palettes: exact appearance names, some tabled palette values,
 * switching with change signals, colours that stay fixed across appearances, the easing springs
 * and the type scale. Every slot shares one Theme::instance, so slot order matters. startsClassic
 * has to run before anything calls selectAppearance. The switching test then compares against the
 * palette it found on entry.
 */
#include "app/kit/theme.h"

#include <QSignalSpy>
#include <QTest>

using namespace vesh::kit;

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    // Runs first: nothing has selected a palette yet.
    void startsClassic() { QCOMPARE(Theme::instance()->current(), ThemePalette::of(Appearance::classic)); }

    // Matching is exact and by case: other case, a leading space, empty or unknown names all give
    // an empty result, and the round trip checks each appearance against its own name.
    void appearanceNamesAreExact() {
        QCOMPARE(appearanceFromName(u"classic"), Appearance::classic);
        QCOMPARE(appearanceFromName(u"blue"), Appearance::blue);
        QCOMPARE(appearanceFromName(u"plum"), Appearance::plum);
        for (auto bad : {u"Blue", u"CLASSIC", u" plum", u"", u"dark"})
            QVERIFY2(!appearanceFromName(bad), qPrintable(QString::fromUtf16(bad)));
        for (Appearance a : allAppearances) QCOMPARE(appearanceFromName(appearanceName(a)), a);
    }

    void palettesHoldTheTabledValues() {
        const ThemePalette &c = ThemePalette::of(Appearance::classic);
        const ThemePalette &b = ThemePalette::of(Appearance::blue);
        const ThemePalette &p = ThemePalette::of(Appearance::plum);
        QCOMPARE(c.window, QColor(227, 227, 229));
        QCOMPARE(c.ink, QColor(17, 17, 17));
        QCOMPARE(c.accent, c.ink);
        QCOMPARE(b.toggle, b.accent);
        QCOMPARE(p.blue, p.accent);
        // rgb() drops alpha, so the colour and its alpha are checked apart, the alpha to within
        // 1e-4 rather than exactly.
        QCOMPARE(b.panelBorder.rgb(), QColor(2, 16, 36).rgb());
        QVERIFY(qAbs(b.panelBorder.alphaF() - 0.06) < 1e-4);
        QVERIFY(qAbs(p.waveIdle.alphaF() - 0.45) < 1e-4);
        QCOMPARE(c.heroText, QColor(Qt::white));
        QCOMPARE(c.highlightLeft.start, QColor(90, 84, 78));
        QCOMPARE(c.highlightLeft.end, QColor(46, 42, 38));
        QCOMPARE(p.barRight.end, QColor(223, 207, 231));
        QCOMPARE(p.wallpaper, QColor(239, 230, 244));
        QVERIFY(c != b && b != p && c != p);
    }

    void switchingAndBackRestoresExactly() {
        Theme &t = *Theme::instance();
        const ThemePalette first = t.current();
        // Three real changes give three signals, and selecting the current appearance again emits
        // none.
        QSignalSpy changed(&t, &Theme::currentChanged);
        selectAppearance(Appearance::blue);
        QCOMPARE(t.current(), ThemePalette::of(Appearance::blue));
        selectAppearance(Appearance::plum);
        selectAppearance(Appearance::classic);
        QCOMPARE(t.current(), first);
        QCOMPARE(changed.count(), 3);
        selectAppearance(Appearance::classic); // unchanged: no signal
        QCOMPARE(changed.count(), 3);
    }

    // The settings hand over the stored name; anything but the three exact
    // names falls back to classic.
    void selectingByStoredName() {
        Theme &t = *Theme::instance();
        const struct {
            const char16_t *name;
            Appearance expected;
        } cases[] = {{u"plum", Appearance::plum},    {u"Blue", Appearance::classic},
                     {u"blue", Appearance::blue},    {u"", Appearance::classic},
                     {u"plum ", Appearance::classic}, {u"classic", Appearance::classic}};
        // A bad name falls back to classic rather than keeping the last palette: "Blue" right
        // after "plum" must give classic.
        for (const auto &c : cases) {
            selectAppearance(QStringView(c.name));
            QVERIFY2(t.current() == ThemePalette::of(c.expected), qPrintable(QString::fromUtf16(c.name)));
        }
    }

    void fixedColours() {
        const Theme &t = *Theme::instance();
        QCOMPARE(t.card, QColor(Qt::white));
        QCOMPARE(t.orange, QColor(242, 106, 27));
        QCOMPARE(t.notchBackground, QColor(Qt::black));
        QCOMPARE(t.notchText, QColor::fromRgbF(0.94f, 0.94f, 0.94f));
        QCOMPARE(t.notchGreen, QColor(34, 160, 107));
    }

    // Damping 1.0 is critical damping: over 100 samples the curve must start at 0, end at 1, never
    // decrease and never pass 1.
    void springsSettleWithoutOvershoot() {
        const Theme &t = *Theme::instance();
        for (const Spring *s : {&t.ease, &t.roll}) {
            QCOMPARE(s->damping, 1.0);
            QCOMPARE(s->curve.valueForProgress(0), 0.0);
            QVERIFY(qFuzzyCompare(s->curve.valueForProgress(1), 1.0));
            double last = 0;
            for (int i = 1; i <= 100; ++i) {
                const double v = s->curve.valueForProgress(i / 100.0);
                QVERIFY(v >= last && v <= 1.0 + 1e-12);
                last = v;
            }
        }
        // The durations are in milliseconds: 0.24 × 1.47 ≈ 0.353 s gives about 353, and 0.55 ×
        // 1.47 ≈ 0.809 s about 809.
        QCOMPARE(t.ease.response, 0.24);
        QCOMPARE(t.roll.response, 0.55);
        // A critically damped spring is within 0.1 % of rest after about 1.47 responses.
        QVERIFY(qAbs(t.ease.duration - 353) <= 3);
        QVERIFY(qAbs(t.roll.duration - 809) <= 5);
        // Half-way in time, the spring has covered most of the way.
        QVERIFY(springPosition(0.24, 1.0, 0.12) > 0.8);
    }

    void typeScale() {
        const Theme &t = *Theme::instance();
        QCOMPARE(t.pageTitle.family(), QStringLiteral("Inter"));
        QCOMPARE(t.pageTitle.weight(), QFont::Bold);
        QCOMPARE(t.cardTitle.weight(), QFont::DemiBold);
        QCOMPARE(t.caption.weight(), QFont::Normal);
        // The card title's point size is 14 scaled by 0.75, i.e. 10.5.
        QCOMPARE(t.cardTitle.pointSizeF(), 14 * 0.75);
        QCOMPARE(monoFont(13).family(), QStringLiteral("DejaVu Sans Mono"));
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
