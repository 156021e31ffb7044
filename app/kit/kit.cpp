/*
 * Registers two image providers on a QML engine, one per render function, each wrapping that
 * function with the same size rules.
 */
#include "app/kit/kit.h"

#include "app/kit/symbols.h"

#include <QQmlEngine>
#include <QQuickImageProvider>

namespace vesh::kit {

namespace {

// Both render functions only read files, so any thread may call them.
class Provider : public QQuickImageProvider {
public:
    using Render = QImage (*)(const QString &, QSize);
    explicit Provider(Render render)
        : QQuickImageProvider(QQuickImageProvider::Image),
          render_(render) {}

    // Clamps the requested size before rendering. No size gives 64×64, and a missing side copies
    // the other. Each side is capped at 2048, so a request of 0×100 renders at 100×100.
    QImage requestImage(const QString &id, QSize *size, const QSize &requested) override {
        QSize s = requested;
        if (s.width() <= 0 && s.height() <= 0) s = {64, 64};
        if (s.width() <= 0) s.setWidth(s.height());
        if (s.height() <= 0) s.setHeight(s.width());
        s = s.boundedTo({2048, 2048});
        QImage img = render_(id, s);
        // Reports the size actually rendered, which may differ from the request.
        if (size) *size = img.size();
        return img;
    }

private:
    Render render_;
};

} // namespace

void registerProviders(QQmlEngine &engine) {
    // The engine takes ownership of each provider.
    engine.addImageProvider(QStringLiteral("symbol"), new Provider(&symbolImage));
    engine.addImageProvider(QStringLiteral("mark"), new Provider(&markImage));
}

} // namespace vesh::kit
