/*
 * Resolves symbol names to SVG icons and renders them as tinted images for image URLs.
 * parseImageId splits an id such as a name followed by ?color= or ?gradient=. symbolImage looks
 * the name up in table(), while markImage uses it as a file name under the marks resource.
 * renderSvg then draws the file centred and applies the tint. Any lookup or render failure yields
 * a magenta placeholder. The Symbols methods build the matching ids, so their encoding must stay
 * in step with parseImageId.
 */
#include "app/kit/symbols.h"

#include <QFile>
#include <QHash>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QUrl>
#include <QUrlQuery>

namespace vesh::kit {

Q_LOGGING_CATEGORY(lcKit, "engine")

namespace {

// Symbol names used across the application, and the icon drawn for each.
const QHash<QString, QString> &table() {
    // Built once on the first call; C++ makes function-local static initialisation thread-safe.
    // Values are icon file names without the .svg suffix.
    static const QHash<QString, QString> t{
        {"apple.logo", "grid-3x3-gap-fill"},
        {"apple.terminal", "terminal-fill"},
        {"arrow.clockwise", "arrow-clockwise"},
        {"arrow.down", "arrow-down"},
        {"arrow.right", "arrow-right"},
        {"arrow.triangle.branch", "diagram-2"},
        {"arrow.up", "arrow-up"},
        {"arrow.up.right", "arrow-up-right"},
        {"bell", "bell"},
        {"bubble.left.and.bubble.right", "chat-left-dots"},
        {"bubble.left.and.bubble.right.fill", "chat-left-dots-fill"},
        {"calendar", "calendar"},
        {"chart.bar", "bar-chart"},
        {"chart.bar.fill", "bar-chart-fill"},
        {"chart.xyaxis.line", "graph-up"},
        {"checkmark", "check-lg"},
        {"chevron.down", "chevron-down"},
        {"chevron.left", "chevron-left"},
        {"chevron.right", "chevron-right"},
        {"chevron.up", "chevron-up"},
        {"chevron.up.chevron.down", "chevron-expand"},
        {"clock.arrow.circlepath", "clock-history"},
        {"command", "command"},
        {"cpu", "cpu"},
        {"doc.text", "file-earmark-text"},
        {"doc.text.magnifyingglass", "search"},
        {"ellipsis", "three-dots"},
        {"exclamationmark", "exclamation-lg"},
        {"exclamationmark.bubble.fill", "chat-left-dots-fill"},
        {"exclamationmark.circle", "exclamation-circle"},
        {"exclamationmark.octagon", "exclamation-octagon"},
        {"exclamationmark.octagon.fill", "exclamation-octagon-fill"},
        {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
        {"folder", "folder"},
        {"folder.fill", "folder-fill"},
        {"gearshape", "gear"},
        {"gearshape.fill", "gear-fill"},
        {"globe", "globe"},
        {"hand.raised", "hand-index"},
        {"hand.raised.fill", "hand-index-fill"},
        {"hourglass", "hourglass-split"},
        {"house", "house"},
        {"house.fill", "house-fill"},
        {"info.circle", "info-circle"},
        {"lightbulb", "lightbulb"},
        {"macbook", "laptop"},
        {"moon.zzz", "moon-stars"},
        {"paintbrush", "brush"},
        {"pause.circle.fill", "pause-circle-fill"},
        {"pause.fill", "pause-fill"},
        {"pencil.line", "pencil"},
        {"person.2", "people"},
        {"person.crop.circle", "person-circle"},
        {"pin", "pin"},
        {"pin.fill", "pin-fill"},
        {"play.circle.fill", "play-circle-fill"},
        {"play.fill", "play-fill"},
        {"puzzlepiece.extension", "puzzle"},
        {"rectangle.split.3x1", "layout-three-columns"},
        {"rectangle.split.3x1.fill", "layout-three-columns"},
        {"safari", "compass"},
        {"server.rack", "hdd-rack"},
        {"signpost.right", "signpost"},
        {"signpost.right.fill", "signpost-fill"},
        {"sparkles", "stars"},
        {"speaker.fill", "volume-off-fill"},
        {"speaker.slash", "volume-mute"},
        {"speaker.slash.fill", "volume-mute-fill"},
        {"speaker.wave.2.fill", "volume-down-fill"},
        {"speaker.wave.3.fill", "volume-up-fill"},
        {"star.fill", "star-fill"},
        {"stop.circle.fill", "stop-circle-fill"},
        {"stop.fill", "stop-fill"},
        {"terminal", "terminal"},
        {"text.bubble", "chat-square-text"},
        {"waveform", "soundwave"},
        {"xmark", "x-lg"},
    };
    return t;
}

QColor parseColor(QString s) {
    s = s.trimmed();
    // Colours are accepted with or without the leading '#': hex() writes "ffff0000" and this reads
    // it back as "#ffff0000". Anything QColor::fromString rejects comes back invalid.
    if (!s.startsWith(u'#')) s.prepend(u'#');
    const QColor c = QColor::fromString(s);
    return c;
}

void applyTint(QImage &img, const Tint &tint) {
    if (!tint.color) return;
    QPainter p(&img);
    // SourceIn keeps each pixel's alpha from the drawn icon and replaces only its colour, so
    // antialiased edges stay soft.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    if (tint.gradientEnd) {
        // The gradient is vertical: the first colour at the top row, the second at the bottom.
        QLinearGradient g(0, 0, 0, img.height());
        g.setColorAt(0, *tint.color);
        g.setColorAt(1, *tint.gradientEnd);
        p.fillRect(img.rect(), g);
    } else {
        p.fillRect(img.rect(), *tint.color);
    }
}

} // namespace

std::optional<QString> symbolIcon(QStringView symbol) {
    const auto it = table().constFind(symbol.toString());
    if (it == table().constEnd()) return std::nullopt;
    return *it;
}

QStringList symbolNames() { return table().keys(); }

std::pair<QString, Tint> parseImageId(const QString &id) {
    const qsizetype q = id.indexOf(u'?');
    // With no '?' the whole id is the name; the name is percent-decoded to undo url()'s encoding.
    const QString name = QUrl::fromPercentEncoding(id.left(q < 0 ? id.size() : q).toUtf8());
    Tint tint;
    if (q < 0) return {name, tint};
    const QUrlQuery query(id.mid(q + 1));
    // color wins when both keys are present. An unparsable colour leaves the tint empty, so the
    // icon keeps its own colours.
    if (query.hasQueryItem(QStringLiteral("color"))) {
        const QColor c = parseColor(query.queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));
        if (c.isValid()) tint.color = c;
    } else if (query.hasQueryItem(QStringLiteral("gradient"))) {
        const QStringList parts =
            query.queryItemValue(QStringLiteral("gradient"), QUrl::FullyDecoded).split(u',');
        // A gradient needs exactly two valid colours; "a,b,c" or one bad colour leaves the image
        // untinted.
        if (parts.size() == 2) {
            const QColor a = parseColor(parts[0]), b = parseColor(parts[1]);
            if (a.isValid() && b.isValid()) {
                tint.color = a;
                tint.gradientEnd = b;
            }
        }
    }
    return {name, tint};
}

QImage renderSvg(const QString &file, QSize size, const Tint &tint) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer svg(file);
    if (!svg.isValid()) return {};
    QSizeF box = svg.viewBoxF().size();
    // An SVG without a viewBox falls back to its declared size.
    if (box.isEmpty()) box = svg.defaultSize();
    // The picture is fitted and centred: a 16×16 box in a 32×24 image becomes 24×24 at (4, 0).
    box.scale(size, Qt::KeepAspectRatio);
    const QRectF target((size.width() - box.width()) / 2, (size.height() - box.height()) / 2,
                        box.width(), box.height());
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, target);
    }
    if (tint.gradientEnd) {
        // The gradient runs over the drawn picture, not the padding around it.
        QImage sub = img.copy(target.toAlignedRect());
        applyTint(sub, tint);
        QPainter p(&img);
        // Source replaces the region's pixels; blending would lay the tint over the untinted copy
        // wherever edges are semi-transparent.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(target.toAlignedRect().topLeft(), sub);
    } else {
        applyTint(img, tint);
    }
    return img;
}

QImage placeholderImage(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(255, 0, 255, 60));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen width grows with the image, a twelfth of its width but never under one pixel.
    p.setPen(QPen(QColor(255, 0, 255), std::max(1.0, size.width() / 12.0)));
    const QRectF r = QRectF(img.rect()).adjusted(1, 1, -1, -1);
    p.drawRect(r);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    return img;
}

QImage symbolImage(const QString &id, QSize size) {
    const auto [name, tint] = parseImageId(id);
    const std::optional<QString> icon = symbolIcon(name);
    QImage img;
    // Unknown names skip rendering and fall through to the placeholder, as do SVGs that fail to
    // load.
    if (icon) img = renderSvg(QStringLiteral(VESH_SYMBOL_DIR "/%1.svg").arg(*icon), size, tint);
    if (img.isNull()) {
        // Each missing name is warned about once; the mutex guards the set of names already
        // logged, shared across calls.
        static QMutex mutex;
        static QSet<QString> logged;
        QMutexLocker lock(&mutex);
        if (!logged.contains(name)) {
            logged.insert(name);
            qCWarning(lcKit) << "no icon for the symbol" << name;
        }
        return placeholderImage(size);
    }
    return img;
}

QImage markImage(const QString &id, QSize size) {
    const auto [name, tint] = parseImageId(id);
    // A name with '/' or '.' is refused, so the path built below always names one .svg directly
    // inside the marks folder.
    if (name.contains(u'/') || name.contains(u'.')) return placeholderImage(size);
    QImage img = renderSvg(QStringLiteral(":/Vesh/Kit/marks/%1.svg").arg(name), size, tint);
    return img.isNull() ? placeholderImage(size) : img;
}

namespace {

QString hex(const QColor &c) { return c.name(QColor::HexArgb).mid(1); }

} // namespace

QString Symbols::url(const QString &symbol, const QColor &color) const {
    // The symbol is percent-encoded so that characters such as '?' stay part of the name;
    // parseImageId decodes it.
    return QStringLiteral("image://symbol/%1?color=%2")
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(symbol)), hex(color));
}

QStringList Symbols::names() const {
    QStringList all = symbolNames();
    // Sorted, because QHash keys come in no stable order.
    all.sort();
    return all;
}

QString Symbols::markUrl(const QString &asset, const QColor &color) const {
    // An invalid colour leaves out the query, so the mark is drawn untinted.
    if (!color.isValid()) return QStringLiteral("image://mark/%1").arg(asset);
    return QStringLiteral("image://mark/%1?color=%2").arg(asset, hex(color));
}

QString Symbols::markGradientUrl(const QString &asset, const QColor &top, const QColor &bottom) const {
    // top and bottom map onto applyTint's gradient: the first colour at the image's top row, the
    // second at its bottom.
    return QStringLiteral("image://mark/%1?gradient=%2,%3").arg(asset, hex(top), hex(bottom));
}

} // namespace vesh::kit
