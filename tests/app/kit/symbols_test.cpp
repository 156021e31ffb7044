/*
 * Checks that symbol and mark images come out right. Every symbol in the table has to point at an
 * icon file and draw in the tint asked for. Every symbol name written in the app's QML, or made by
 * the kit's look rules, has to be in the table. Tint options after a '?' in an image id must be
 * parsed. Unknown names must draw a placeholder, and brand marks must be recoloured or keep their
 * own colours. The ink helper boils an image down to its share of nearly opaque pixels and their
 * mean colour, so the colour checks need no exact reference picture.
 */
#include "app/kit/brands.h"
#include "app/kit/looks.h"
#include "app/kit/spoken_row.h"
#include "app/kit/symbols.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

using namespace vesh::kit;

namespace {

// The share of opaque pixels and their mean colour.
std::pair<double, QColor> ink(const QImage &img) {
    // Only pixels with alpha 250 or more count, so soft edges blended toward transparency do not
    // pull the mean away from the tint.
    long n = 0, r = 0, g = 0, b = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() < 250) continue;
            ++n, r += c.red(), g += c.green(), b += c.blue();
        }
    // An image with no opaque pixel gives share 0 and an invalid QColor, with no division by zero.
    if (n == 0) return {0, QColor()};
    // The share is opaque pixels over all pixels, e.g. 100 in a 32x32 image is about 0.098; each
    // channel mean uses integer division.
    return {double(n) / (img.width() * img.height()), QColor(int(r / n), int(g / n), int(b / n))};
}

} // namespace

class SymbolsTest : public QObject {
    Q_OBJECT
private slots:
    // symbolIcon is dereferenced without a check, so a name missing from the table fails here.
    // Each name must also name an existing bootstrap-icons SVG and, tinted red, cover over 2 % of
    // a 32x32 image in pure red.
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

    // A name missing from the table shows the placeholder on screen: every
    // name the views write, in QML or through the kit's rules, is known.
    void everyNameTheViewsUseIsKnown() {
        QStringList used;
        // Finds string literals given to symbol, icon or name properties; the lookbehind skips
        // matches that end a longer identifier, such as myicon.
        static const QRegularExpression literal(
            QStringLiteral("(?<![A-Za-z])(symbol|icon|name)\\s*:\\s*\"([^\"]+)\""));
        QDirIterator files(QStringLiteral(VESH_APP_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        int qmlFiles = 0;
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            ++qmlFiles;
            const QString text = QString::fromUtf8(f.readAll());
            for (const auto &m : literal.globalMatch(text)) {
                // A State's name is not a symbol.
                const qsizetype from = qMax<qsizetype>(0, m.capturedStart(0) - 80);
                const QString before = text.mid(from, m.capturedStart(0) - from);
                const qsizetype state = before.lastIndexOf(QStringLiteral("State"));
                if (state >= 0 && !before.mid(state).contains(u'}')) continue;
                // The file name rides after a space so a failure names its file; the symbol is the
                // text before the first space.
                used << m.captured(2) + u' ' + f.fileName();
            }
        }
        // With no QML found the scan would pass without checking anything, so at least 21 files
        // are required.
        QVERIFY(qmlFiles > 20);
        const ThemePalette &p = ThemePalette::of(Appearance::classic);
        // Names built by the kit's rules rather than written in QML are added too: both signs of a
        // delta, each speech badge kind with and without the last argument, both replay symbols
        // and the other brand's mark.
        for (double v : {-1.0, 1.0}) used << deltaLook(v, "", false, 0, p).symbol;
        for (const char16_t *kind : {u"Approval", u"Summary", u"StopFailure"})
            used << speechBadge(kind, p).symbol << speechBadge(kind, p, false).symbol;
        const SpokenRows rows;
        used << rows.replaySymbol(true) << rows.replaySymbol(false);
        used << markLook(AgentBrand::other, p).symbol;
        QVERIFY(used.size() > 10);
        for (const QString &entry : used) {
            const QString name = entry.section(u' ', 0, 0);
            if (name == u"no.such.symbol") continue; // the gallery shows the placeholder on purpose
            QVERIFY2(symbolIcon(name), qPrintable(entry));
        }
    }

    void idsAndTints() {
        // The id is split at '?'; %23 decodes to '#', and an eight-digit colour is read with alpha
        // first, so 80ff0000 gives red at alpha 128.
        auto [name, tint] = parseImageId("arrow.up?color=%2380ff0000");
        QCOMPARE(name, "arrow.up");
        QCOMPARE(*tint.color, QColor(255, 0, 0, 128));
        std::tie(name, tint) = parseImageId("chart.bar?color=#112233");
        QCOMPARE(*tint.color, QColor(0x11, 0x22, 0x33));
        // A gradient takes two comma-separated hex colours without '#': the first becomes color
        // and the second gradientEnd.
        std::tie(name, tint) = parseImageId("CodexMark?gradient=8aa1ff,3b55f0");
        QCOMPARE(*tint.color, QColor(138, 161, 255));
        QCOMPARE(*tint.gradientEnd, QColor(59, 85, 240));
        std::tie(name, tint) = parseImageId("GeminiCLIMark");
        QVERIFY(!tint.color);
        // A colour that cannot be parsed leaves tint.color empty instead of failing the whole id.
        std::tie(name, tint) = parseImageId("x?color=nonsense");
        QVERIFY(!tint.color);
    }

    void unknownSymbolDrawsAPlaceholder() {
        // ignoreMessage allows exactly one such warning, so a second warning for the same name
        // would fail the test; the tint query does not change the placeholder.
        QTest::ignoreMessage(QtWarningMsg, "no icon for the symbol \"no.such\"");
        const QImage a = symbolImage("no.such?color=000000", {16, 16});
        const QImage b = symbolImage("no.such", {16, 16}); // logged once only
        QCOMPARE(a, placeholderImage({16, 16}));
        QCOMPARE(b, a);
    }

    void marks() {
        // Each mark tinted white must cover over 10 % of its 40x40 image in opaque white.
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
        // Row 2 is near the top and row 37 near the bottom; the red channel of the gradient goes
        // from 8a to 3b, so it must fall downward.
        QVERIFY(codex.pixelColor(20, 2).red() > codex.pixelColor(20, 37).red());
        // Names never reach outside the marks folder.
        QCOMPARE(markImage("../theme", {8, 8}), placeholderImage({8, 8}));
    }

    void markLooks() {
        const ThemePalette &p = ThemePalette::of(Appearance::classic);
        const MarkLook claude = markLook(AgentBrand::claude, p);
        // Scaled by 20 these must give 5.2 and 13.2, so the factors are 0.26 and 0.66.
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
