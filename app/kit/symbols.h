// System symbols by the names the views use, drawn from Debian's
// bootstrap-icons; brand marks from the kit's own SVGs. Both tinted here.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::kit {

// The icon file (without folder and ".svg") for a symbol name; none when the
// name is unknown.
std::optional<QString> symbolIcon(QStringView symbol);
// Every symbol name the table knows.
QStringList symbolNames();

// How an image request colours its picture: one colour, a top-to-bottom
// gradient, or the picture's own colours.
struct Tint {
    std::optional<QColor> color;
    std::optional<QColor> gradientEnd; // with color as the start
};

// "name?color=ff0000" or "name?gradient=8aa1ff,3b55f0" -> name and tint.
std::pair<QString, Tint> parseImageId(const QString &id);

// Renders an SVG file to size (keeping its aspect ratio, centred), tinted.
QImage renderSvg(const QString &file, QSize size, const Tint &tint);
// The picture drawn for an unknown symbol: a crossed box, visibly wrong.
QImage placeholderImage(QSize size);

QImage symbolImage(const QString &id, QSize size);
QImage markImage(const QString &id, QSize size);

// URLs of the two providers for QML.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString url(const QString &symbol, const QColor &color) const;
    Q_INVOKABLE QStringList names() const;
    Q_INVOKABLE QString markUrl(const QString &asset, const QColor &color) const;
    Q_INVOKABLE QString markGradientUrl(const QString &asset, const QColor &top, const QColor &bottom) const;
};

} // namespace vesh::kit
