/*
 * Checks the kit's look helpers as pure functions, with no window: each slot calls a helper with
 * the blue palette and compares the result with fields of that palette or of the shared theme. The
 * `_data` slots fill tables, and QTest runs the matching slot once per row, fetching the columns
 * with QFETCH. Brand names are checked both ways: free-form names are matched loosely, while raw
 * values round-trip exactly.
 */
#include "app/kit/brands.h"
#include "app/kit/looks.h"
#include "app/kit/theme.h"

#include <QTest>

#include <limits>

using namespace vesh::kit;

class LooksTest : public QObject {
    Q_OBJECT
    const ThemePalette &p = ThemePalette::of(Appearance::blue);
    const Theme &t = *Theme::instance();

private slots:
    void statusPill() {
        QCOMPARE(pillLook(SessionStatus::working, p), (TextLook{"Working", p.green, t.greenSoft}));
        QCOMPARE(pillLook(SessionStatus::needsYou, p), (TextLook{"Needs you", t.orange, t.orangeSoft}));
        QCOMPARE(pillLook(SessionStatus::failed, p), (TextLook{"Stopped", t.red, t.redSoft}));
        QCOMPARE(pillLook(SessionStatus::done, p), (TextLook{"Done", p.faint, p.well}));
        // A missing status gets the same look as done.
        QCOMPARE(pillLook(std::nullopt, p), pillLook(SessionStatus::done, p));
    }

    void tagsAndKeyCaps() {
        const QColor c(1, 2, 3);
        QCOMPARE(tagLook(c, false, p).textColor, c);
        QCOMPARE(tagLook(c, false, p).background, p.well);
        QCOMPARE(tagLook(c, true, p).textColor, c);
        // When the second argument is true, the background ignores the given colour: it equals the
        // background with no colour at all.
        QCOMPARE(tagLook(c, true, p).background, tagLook(std::nullopt, true, p).background);
        QCOMPARE(tagLook(std::nullopt, false, p).textColor, p.muted);
        QVERIFY(qAbs(tagLook(std::nullopt, true, p).textColor.alphaF() - 0.78) < 1e-4);
        QVERIFY(qAbs(tagLook(std::nullopt, true, p).background.alphaF() - 0.14) < 1e-4);
        QCOMPARE(kbdLook(false, p).textColor, p.faint);
        // Only the rgb part is compared because the kbd background is the track colour at alpha
        // 0.8, checked on the next line.
        QCOMPARE(kbdLook(false, p).background.rgb(), p.track.rgb());
        QVERIFY(qAbs(kbdLook(false, p).background.alphaF() - 0.8) < 1e-4);
        QVERIFY(qAbs(kbdLook(true, p).textColor.alphaF() - 0.7) < 1e-4);
    }

    // Columns are the input, then whether the colour is green (otherwise red), the arrow and the
    // text. The text carries no sign, and the colour follows the raw value, not the rounded text.
    // A fall of 0.04 stays green, but 0.05 turns red, and invert swaps this. 0.049 inverted still
    // shows "0.05%" in green. Negative zero points up, and 12.5 with 0 decimals reads "12%".
    void delta_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("green");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << false << 2 << true << "arrow.up" << "0.00%";
        QTest::newRow("small fall") << -0.04 << false << 2 << true << "arrow.down" << "0.04%";
        QTest::newRow("fall") << -0.05 << false << 2 << false << "arrow.down" << "0.05%";
        QTest::newRow("inverted fall") << -0.05 << true << 2 << true << "arrow.down" << "0.05%";
        QTest::newRow("inverted rise") << 0.2 << true << 1 << false << "arrow.up" << "0.2%";
        QTest::newRow("rise") << 12.5 << false << 0 << true << "arrow.up" << "12%";
        QTest::newRow("small inverted rise") << 0.049 << true << 2 << true << "arrow.up" << "0.05%";
        QTest::newRow("negative zero") << -0.0 << false << 1 << true << "arrow.up" << "0.0%";
    }
    void delta() {
        QFETCH(double, value);
        QFETCH(bool, invert);
        QFETCH(int, decimals);
        QFETCH(bool, green);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        const DeltaLook l = deltaLook(value, "%", invert, decimals, p);
        QCOMPARE(l.color, green ? p.green : t.red);
        QCOMPARE(l.symbol, symbol);
        QCOMPARE(l.text, text);
    }

    void iconSquares() {
        // A circle's radius is half the side, 26 / 2 = 13; every other style gives 7.02, which is
        // 0.27 of 26.
        QCOMPARE(iconSquareLook(IconStyle::circle, 26, p).radius, 13.0);
        // qFuzzyCompare, since 7.02 is not exact as a double.
        for (IconStyle s : {IconStyle::solid, IconStyle::soft, IconStyle::onDark})
            QVERIFY(qFuzzyCompare(iconSquareLook(s, 26, p).radius, 7.02));
        QCOMPARE(iconSquareLook(IconStyle::solid, 26, p).background, p.ink);
        QCOMPARE(iconSquareLook(IconStyle::solid, 26, p).symbolColor, QColor(Qt::white));
        QCOMPARE(iconSquareLook(IconStyle::soft, 26, p).background, p.well);
        QVERIFY(qAbs(iconSquareLook(IconStyle::onDark, 26, p).background.alphaF() - 0.9) < 1e-4);
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // Initials are the first characters of the first two words, split on spaces, hyphens,
        // underscores and dots, and upper-cased; a name with no word gives "·". A combining accent
        // or a flag stays whole, and "ß" upper-cases to "SS" within one word.
        QTest::newRow("two words") << "ada lovelace" << "AL";
        QTest::newRow("mixed separators") << "my-cool_app.beta" << "MC";
        QTest::newRow("one word") << "x" << "X";
        QTest::newRow("three words") << "one two three" << "OT";
        QTest::newRow("only separators") << "-_. ." << "·";
        QTest::newRow("empty") << "" << "·";
        QTest::newRow("combining mark stays whole") << "e\u0301cole x" << "E\u0301X";
        QTest::newRow("emoji flag") << "\U0001F1E9\U0001F1EA team" << "\U0001F1E9\U0001F1EAT";
        QTest::newRow("sharp s") << "ßtraße" << "SS";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(vesh::kit::initials(name), initials);
    }

    void ring() {
        // Clamped to [0, 1]; NaN becomes 0 and infinity becomes 1.
        QCOMPARE(ringFraction(1.7), 1.0);
        QCOMPARE(ringFraction(-0.3), 0.0);
        QCOMPARE(ringFraction(0.5), 0.5);
        QCOMPARE(ringFraction(std::numeric_limits<double>::quiet_NaN()), 0.0);
        QCOMPARE(ringFraction(std::numeric_limits<double>::infinity()), 1.0);
    }

    void brands_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("raw");
        // Names match by their start, ignoring case, so "claudeX" is claude; a prefix elsewhere
        // ("my-codex") or a split word ("open-code") gives other.
        QTest::newRow("claude-code") << "claude-code" << "claude";
        QTest::newRow("Claude Code") << "Claude Code" << "claude";
        QTest::newRow("claudeX") << "claudeX" << "claude";
        QTest::newRow("Codex") << "Codex" << "codex";
        QTest::newRow("gemini-cli") << "gemini-cli" << "gemini";
        QTest::newRow("cursor") << "cursor-agent" << "cursor";
        QTest::newRow("opencode") << "opencode" << "opencode";
        QTest::newRow("open-code") << "open-code" << "other";
        QTest::newRow("my-codex") << "my-codex" << "other";
        QTest::newRow("empty") << "" << "other";
    }
    void brands() {
        QFETCH(QString, name);
        QFETCH(QString, raw);
        QCOMPARE(brandRawValue(brandFromName(name)), raw);
    }
    void brandTable() {
        QCOMPARE(brandDisplayName(AgentBrand::opencode), "OpenCode");
        QCOMPARE(brandDisplayName(AgentBrand::other), "Agent");
        QCOMPARE(brandColor(AgentBrand::claude), t.claude);
        QCOMPARE(brandColor(AgentBrand::gemini), t.gemini);
        // Cursor has no brand colour, so the optional is empty.
        QVERIFY(!brandColor(AgentBrand::cursor));
        // Raw values round-trip for each brand, but brandFromRawValue needs the exact lower-case
        // key: "Claude" and "claude-code" find nothing.
        for (AgentBrand b : allBrands) QCOMPARE(brandFromRawValue(brandRawValue(b)), b);
        QVERIFY(!brandFromRawValue(u"Claude"));
        QVERIFY(!brandFromRawValue(u"claude-code"));
    }
};

QTEST_MAIN(LooksTest)
#include "looks_test.moc"
