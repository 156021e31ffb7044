// Renders the kit gallery pages (app/kit/gallery/<page>.qml) in each palette.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QQmlEngine;
class QQuickView;

namespace vesh::kit::gallery {

QStringList pages(); // page names, from the files in the gallery folder
// Loads a page into a shown view, after selecting the palette by name.
// Returns the view (owned by the caller) or null with the QML errors logged.
QQuickView *show(const QString &page, const QString &appearance);
// The page once it has come to rest: pages force states (a hovered chart
// point, a playing row) whose looks ease in, so frames are taken until two in
// a row agree (at most a few seconds).
QImage grab(QQuickView &view);

} // namespace vesh::kit::gallery
