#include "app/kit/brands.h"
#include "app/kit/symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace vesh::kit;

namespace {

// The share of opaque pixels and their mean colour.
std::pair<double, QColor> ink(const QImage &img) {
    long n = 0, r = 0, g = 0, b = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() < 250) continue;
            ++n, r += c.red(), g += c.green(), b += c.blue();
        }
    if (n == 0) return {0, QColor()};
    return {double(n) / (img.width() * img.height()), QColor(int(r / n), int(g / n), int(b / n))};
}

} // namespace

class SymbolsTest : public QObject {
    Q_OBJECT
private slots:
    void everySymbolHasAnIcon() {
        QVERIFY(symbolNames().size() > 60);
        for (const QString &name : symbolNames()) {
            const QString icon = *symbolIcon(name);
            QVERIFY2(QFile::exists("/usr/share/bootstrap-icons/svg/" + icon + ".svg"), qPrintable(name));
            const auto [share, colour] = ink(symbolImage(name + "?color=ff0000", {32, 32}));
            QVERIFY2(share > 0.02, qPrintable(name));
            QCOMPARE(colour, QColor(255, 0, 0));
        }
    }

    void idsAndTints() {
        auto [name, tint] = parseImageId("arrow.up?color=%2380ff0000");
        QCOMPARE(name, "arrow.up");
        QCOMPARE(*tint.color, QColor(255, 0, 0, 128));
        std::tie(name, tint) = parseImageId("chart.bar?color=#112233");
        QCOMPARE(*tint.color, QColor(0x11, 0x22, 0x33));
        std::tie(name, tint) = parseImageId("CodexMark?gradient=8aa1ff,3b55f0");
        QCOMPARE(*tint.color, QColor(138, 161, 255));
        QCOMPARE(*tint.gradientEnd, QColor(59, 85, 240));
        std::tie(name, tint) = parseImageId("GeminiCLIMark");
        QVERIFY(!tint.color);
        std::tie(name, tint) = parseImageId("x?color=nonsense");
        QVERIFY(!tint.color);
    }

    void unknownSymbolDrawsAPlaceholder() {
        QTest::ignoreMessage(QtWarningMsg, "no icon for the symbol \"no.such\"");
        const QImage a = symbolImage("no.such?color=000000", {16, 16});
        const QImage b = symbolImage("no.such", {16, 16}); // logged once only
        QCOMPARE(a, placeholderImage({16, 16}));
        QCOMPARE(b, a);
    }

    void marks() {
        for (const char *asset : {"ClaudeMark", "CodexMark", "CursorMark", "OpenCodeMark"}) {
            const auto [share, colour] = ink(markImage(QString::fromLatin1(asset) + "?color=ffffff", {40, 40}));
            QVERIFY2(share > 0.1, asset);
            QCOMPARE(colour, QColor(Qt::white));
        }
        // Gemini keeps its own colours: blue to violet.
        const auto [share, colour] = ink(markImage("GeminiCLIMark", {40, 40}));
        QVERIFY(share > 0.1);
        QVERIFY(colour.blue() > colour.red() && colour.blue() > colour.green());
        // Codex's gradient: lighter at the top than at the bottom.
        const QImage codex = markImage("CodexMark?gradient=8aa1ff,3b55f0", {40, 40});
        QVERIFY(codex.pixelColor(20, 2).red() > codex.pixelColor(20, 37).red());
        // Names never reach outside the marks folder.
        QCOMPARE(markImage("../theme", {8, 8}), placeholderImage({8, 8}));
    }

    void markLooks() {
        const ThemePalette &p = ThemePalette::of(Appearance::classic);
        const MarkLook claude = markLook(AgentBrand::claude, p);
        QVERIFY(qFuzzyCompare(20 * claude.radiusFactor, 5.2));
        QVERIFY(qFuzzyCompare(20 * claude.scale, 13.2));
        QCOMPARE(markLook(AgentBrand::cursor, ThemePalette::of(Appearance::plum)).tile,
                 ThemePalette::of(Appearance::plum).ink);
        QCOMPARE(markLook(AgentBrand::gemini, p).logoColor.isValid(), false);
        QCOMPARE(markLook(AgentBrand::other, p).symbol, "terminal");
        QVERIFY(markLook(AgentBrand::codex, p).border);
    }
};

QTEST_MAIN(SymbolsTest)
#include "symbols_test.moc"
