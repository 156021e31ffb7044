// The kit's views as drawn: colour probes and geometry on the gallery pages.
#include "app/kit/gallery/gallery.h"

#include "app/kit/theme.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)

using namespace vesh::kit;

namespace {

struct Page {
    std::unique_ptr<QQuickView> view;
    QImage image;

    // By objectName through the visual tree (repeated items have no QObject parent).
    static QQuickItem *find(QQuickItem *from, const QString &name) {
        if (from->objectName() == name) return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name)) return found;
        return nullptr;
    }
    QQuickItem *item(const char *name) const {
        QQuickItem *found = find(view->contentItem(), QString::fromLatin1(name));
        if (!found) qFatal("no item %s", name);
        return found;
    }
    // The colour at a point of an item, in item coordinates.
    QColor at(const char *name, QPointF p) const {
        const QPointF s = item(name)->mapToScene(p) * image.devicePixelRatio();
        return image.pixelColor(s.toPoint());
    }
};

Page load(const QString &page, const QString &palette) {
    Page p;
    p.view.reset(gallery::show(page, palette));
    if (p.view) p.image = gallery::grab(*p.view);
    return p;
}

bool near(QColor a, QColor b, int tolerance = 3) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

#define QVERIFY_COLOR(actual, expected)                                                            \
    QVERIFY2(near(actual, expected), qPrintable(QStringLiteral("%1 != %2").arg(                    \
                                         (actual).name(), (expected).name())))

} // namespace

class GalleryTest : public QObject {
    Q_OBJECT
private slots:
    void everyPageRendersInEveryPalette() {
        for (const QString &page : gallery::pages())
            for (const QString &palette : Theme::instance()->appearances()) {
                const Page p = load(page, palette);
                QVERIFY2(p.view && !p.image.isNull(), qPrintable(page + u' ' + palette));
                // The page ground is the palette's window colour.
                QVERIFY_COLOR(p.image.pixelColor(2, 2), Theme::instance()->palette(palette).window);
            }
    }

    void cardsAreWhiteWithRoundCorners() {
        const Page p = load("cards", "blue");
        QQuickItem *card = p.item("card");
        QVERIFY(card);
        QVERIFY_COLOR(p.at("card", {card->width() / 2, card->height() - 6}), QColor(Qt::white));
        // Radius 18: the corner pixel is not card, the point 18 in is.
        QVERIFY(!near(p.at("card", {1, 1}), QColor(Qt::white), 2));
        QVERIFY_COLOR(p.at("card", {18, 18}), QColor(Qt::white));
        QCOMPARE(p.item("paddedCard")->findChild<QQuickItem *>("cardBackground")->property("radius").toDouble(), 18.0);
        QCOMPARE(p.item("iconCircle")->property("radius").toDouble(), 13.0);
        QVERIFY(qFuzzyCompare(p.item("iconSoft")->property("radius").toDouble(), 7.02));
        QVERIFY_COLOR(p.at("iconSolid", {2, 13}), ThemePalette::of(Appearance::blue).ink);
    }

    void pillsAndTags() {
        const Page p = load("pills", "classic");
        const Theme &t = *Theme::instance();
        QVERIFY_COLOR(p.at("pillWorking", {6, 11}), t.greenSoft);
        QVERIFY_COLOR(p.at("pillNeedsYou", {6, 11}), t.orangeSoft);
        QVERIFY_COLOR(p.at("pillFailed", {6, 11}), t.redSoft);
        QVERIFY_COLOR(p.at("pillNone", {6, 11}), ThemePalette::of(Appearance::classic).well);
        QCOMPARE(p.item("pillNone")->findChild<QQuickItem *>("capsuleText")->property("text").toString(), "Done");
        QCOMPARE(p.item("pillWorking")->height(), 22.0);
    }

    // Outside text is never read as markup.
    void markupShowsLiterally() {
        const Page p = load("pills", "classic");
        QQuickItem *text = p.item("markupTag")->findChild<QQuickItem *>("capsuleText");
        QCOMPARE(text->property("text").toString(), "<b>not bold</b>");
        QCOMPARE(text->property("textFormat").toInt(), 0); // Text.PlainText
        QCOMPARE(text->property("lineCount").toInt(), 1);
        // Drawn with its tags: clearly wider than "not bold" alone.
        QVERIFY(p.item("markupTag")->width() > 100);
    }

    void ringsClampTheirFraction() {
        const Page p = load("rings", "classic");
        const ThemePalette &c = ThemePalette::of(Appearance::classic);
        const QColor green = c.green;
        // Probe the top, right, bottom and left of each ring's stroke (radius 25, width 6).
        auto probe = [&](const char *ring, double x, double y) { return p.at(ring, {x, y}); };
        const QColor track = c.track;
        QVERIFY_COLOR(probe("ring0", 28, 3), track);
        QVERIFY_COLOR(probe("ring0", 53, 28), track);
        QVERIFY_COLOR(probe("ring1", 53, 28), green);
        QVERIFY_COLOR(probe("ring1", 3, 28), track);
        QVERIFY_COLOR(probe("ring2", 3, 28), green);
        QVERIFY_COLOR(probe("ring3", 3, 28), green);
        QVERIFY_COLOR(probe("ring3", 28, 53), green);
        QVERIFY_COLOR(probe("ring4", 53, 28), track);
        QVERIFY_COLOR(probe("ring4", 28, 53), track);
    }

    // The chart page forces a hovered point: its image shows the dot on the
    // point and the white tip beside it, not a frame from before they eased in.
    void chartShowsItsHoveredPoint() {
        for (const char *palette : {"classic", "blue"}) {
            const Page p = load("chart", palette);
            QQuickItem *chart = p.item("chart");
            const QColor line = Theme::instance()->palette(palette).spendLine;
            const QPointF mark = chart->property("markAt").toPointF();
            QVERIFY(mark.x() > 0);
            QVERIFY_COLOR(p.at("chart", mark), line);
            // The dot's white ring, 4 left of its centre.
            QVERIFY_COLOR(p.at("chart", mark - QPointF(4, 0)), QColor(Qt::white));
            // The tip's first row carries the series swatch, at full strength.
            QVERIFY_COLOR(p.at("swatch0", {4.5, 4.5}), line);
        }
    }

    void marksAndSymbols() {
        const Page p = load("marks", "classic");
        const Theme &t = *Theme::instance();
        QVERIFY_COLOR(p.at("mark-claude", {3, 24}), t.claude);
        QVERIFY_COLOR(p.at("mark-opencode", {3, 24}), QColor(19, 16, 16));
        QVERIFY_COLOR(p.at("mark-cursor", {3, 24}), ThemePalette::of(Appearance::classic).ink);
        QVERIFY_COLOR(p.at("mark-other", {3, 24}), ThemePalette::of(Appearance::classic).well);
        QCOMPARE(p.item("mark-claude")->findChild<QQuickItem *>("markLogo")->width(), 48 * 0.66);
        // The unknown symbol shows its placeholder: magenta.
        const QColor edge = p.at("unknownSymbol", {9, 9}); // where the cross meets
        QVERIFY2(edge.red() > 200 && edge.blue() > 200 && edge.green() < 120, qPrintable(edge.name()));
        // A cursor tile follows the palette.
        const Page plum = load("marks", "plum");
        QVERIFY_COLOR(plum.at("mark-cursor", {3, 24}), ThemePalette::of(Appearance::plum).ink);
        QVERIFY_COLOR(plum.at("mark-claude", {3, 24}), t.claude);
    }
};

QTEST_MAIN(GalleryTest)
#include "gallery_test.moc"
