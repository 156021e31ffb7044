// For the screens programs: a QML document drawn in a window of its own size
// and saved as an image.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QVariantMap>

#include <chrono>

namespace vesh::kit {

// Loads `document` (with the kit's modules and image providers), shows it on
// `background` with `properties` set, lets it run for `settle` so animations
// reach their end, and saves what it drew to `file`. Load errors are logged;
// false when it could not load or save.
bool saveSnapshot(const QString& file, const QByteArray& document, const QVariantMap& properties,
                  std::chrono::milliseconds settle, QColor background = Qt::black);

}  // namespace vesh::kit
