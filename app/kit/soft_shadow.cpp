#include "app/kit/soft_shadow.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vesh::kit {

namespace {

// One pass of a box blur over the alpha channel, along rows or columns.
void boxBlur(std::vector<float> &a, int w, int h, int radius, bool rows) {
    if (radius <= 0) return;
    std::vector<float> line;
    const int n = rows ? w : h, count = rows ? h : w;
    line.resize(size_t(n));
    const float scale = 1.0f / float(2 * radius + 1);
    for (int k = 0; k < count; ++k) {
        auto at = [&](int i) -> float & { return rows ? a[size_t(k * w + i)] : a[size_t(i * w + k)]; };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < n) ? at(i) : 0.0f;
        for (int i = 0; i < n; ++i) {
            line[size_t(i)] = sum * scale;
            const int add = i + radius + 1, drop = i - radius;
            if (add < n) sum += at(add);
            if (drop >= 0) sum -= at(drop);
        }
        for (int i = 0; i < n; ++i) at(i) = line[size_t(i)];
    }
}

} // namespace

QImage shadowImage(QSizeF size, double cornerRadius, double blur, const QColor &color, double scale) {
    const double margin = blur;
    const int w = int(std::ceil((size.width() + 2 * margin) * scale));
    const int h = int(std::ceil((size.height() + 2 * margin) * scale));
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return {};
    QImage shape(w, h, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), cornerRadius, cornerRadius);
        p.fillPath(path, Qt::black);
    }
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *row = shape.constScanLine(y);
        for (int x = 0; x < w; ++x) alpha[size_t(y * w + x)] = row[x] / 255.0f;
    }
    // Three box passes approximate a Gaussian of sigma = blur / 2.
    const double sigma = blur / 2 * scale;
    const int box = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, w, h, box, true);
        boxBlur(alpha, w, h, box, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const float ca = color.alphaF();
    const int red = color.red(), green = color.green(), blue = color.blue();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = std::clamp(alpha[size_t(y * w + x)] * ca, 0.0f, 1.0f);
            row[x] = qPremultiply(qRgba(red, green, blue, int(a * 255 + 0.5f)));
        }
    }
    out.setDevicePixelRatio(scale);
    return out;
}

QImage sharedShadowImage(QSizeF size, double cornerRadius, double blur, const QColor &color, double scale) {
    // Cards of one kind share their size and look: each picture is made once.
    // Paint runs on the render threads of several windows, hence the lock.
    static QMutex mutex;
    static QHash<QString, QImage> pictures;
    static qsizetype bytes = 0;
    constexpr qsizetype kBudget = 32 * 1024 * 1024;
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(color.rgba64().toArgb32())
                            .arg(scale);
    {
        QMutexLocker lock(&mutex);
        if (auto it = pictures.constFind(key); it != pictures.cend()) return *it;
    }
    QImage picture = shadowImage(size, cornerRadius, blur, color, scale);
    QMutexLocker lock(&mutex);
    if (bytes + picture.sizeInBytes() > kBudget) {  // rare: sizes that keep changing
        pictures.clear();
        bytes = 0;
    }
    bytes += picture.sizeInBytes();
    pictures.insert(key, picture);
    return picture;
}

namespace {

// The shadow's nodes, one per part of the picture, and the texture they share.
// A transform node (always the identity), not a plain one: Qt Quick's software
// renderer places children added later under their parent's recorded state,
// and it records none for a plain node, so the parts made again after a
// resize were drawn from the window's corner, over whatever lay there.
class ShadowNode : public QSGTransformNode {
public:
    std::unique_ptr<QSGTexture> texture;
    qint64 pictureKey = 0;  // the picture the texture was made of
};

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    connect(this, &SoftShadow::changed, this, &QQuickItem::update);
    connect(this, &QQuickItem::widthChanged, this, &QQuickItem::update);
    connect(this, &QQuickItem::heightChanged, this, &QQuickItem::update);
}

double SoftShadow::spread() const { return std::ceil(blur_ + std::max(std::abs(offsetX_), std::abs(offsetY_))); }

QSGNode *SoftShadow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<ShadowNode *>(old);
    const double s = spread();
    const QSizeF shapeSize(width() - 2 * s, height() - 2 * s);
    if (shapeSize.isEmpty() || !window()) {
        delete node;
        return nullptr;
    }
    const double scale = window()->effectiveDevicePixelRatio();
    // Past the corners and the blur, each row (column) of the shadow is the
    // same all along: a picture of a smaller shape holds every distinct part,
    // and its middle line stretches over the rest.
    const double core = 2 * (cornerRadius_ + 2 * blur_) + 2;
    const QSizeF pictured(std::min(shapeSize.width(), core), std::min(shapeSize.height(), core));
    const QImage picture = sharedShadowImage(pictured, cornerRadius_, blur_, color_, scale);
    if (picture.isNull()) {
        delete node;
        return nullptr;
    }
    if (!node) node = new ShadowNode;
    if (!node->texture || picture.cacheKey() != node->pictureKey) {
        node->pictureKey = picture.cacheKey();
        node->texture.reset(window()->createTextureFromImage(picture));
    }

    // Three spans per axis in the picture's pixels (before, the middle line,
    // after) and where each goes, in points; a picture of the whole shape is
    // one span.
    struct Span {
        double from, to;  // picture pixels
        double at, end;   // points
        bool stretched;
    };
    auto spans = [&](int pixels, double full, bool whole) {
        std::vector<Span> out;
        if (whole) {
            out.push_back({0, double(pixels), 0, pixels / scale, false});
            return out;
        }
        const int middle = pixels / 2;
        const double after = (pixels - middle - 1) / scale;
        out.push_back({0, double(middle), 0, middle / scale, false});
        out.push_back({double(middle), middle + 1.0, middle / scale, full - after, true});
        out.push_back({middle + 1.0, double(pixels), full - after, full, false});
        return out;
    };
    const auto columns = spans(picture.width(), shapeSize.width() + 2 * blur_, pictured.width() == shapeSize.width());
    const auto rows = spans(picture.height(), shapeSize.height() + 2 * blur_, pictured.height() == shapeSize.height());
    const QPointF origin(s + offsetX_ - blur_, s + offsetY_ - blur_);

    // The parts are made again on every change: at most nine small nodes.
    while (QSGNode *child = node->firstChild()) {
        node->removeChildNode(child);
        delete child;
    }
    for (const Span &row : rows) {
        for (const Span &column : columns) {
            if (column.to <= column.from || row.to <= row.from) continue;
            QSGImageNode *part = window()->createImageNode();
            part->setTexture(node->texture.get());
            part->setOwnsTexture(false);
            // A stretched line repeats its one pixel exactly.
            part->setFiltering(row.stretched || column.stretched ? QSGTexture::Nearest : QSGTexture::Linear);
            part->setSourceRect(QRectF(column.from, row.from, column.to - column.from, row.to - row.from));
            part->setRect(QRectF(origin + QPointF(column.at, row.at), QSizeF(column.end - column.at, row.end - row.at)));
            node->appendChildNode(part);
        }
    }
    return node;
}

} // namespace vesh::kit
