// kit_gallery OUT: writes kit-<page>-<palette>.png for every gallery page.
#include "app/kit/gallery/gallery.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Imports the statically linked kit QML plugin so its types resolve without a plugin on disk.
Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // Exits with 2 on a wrong argument count, and with 1 when the output folder can't be made or
    // any render fails.
    if (argc != 2) {
        qWarning("usage: kit_gallery OUT");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    int failures = 0;
    for (const QString &page : vesh::kit::gallery::pages()) {
        for (const QString &palette : {"classic", "blue", "plum"}) {
            // The unique_ptr deletes each view after its grab, since show hands ownership to the
            // caller.
            std::unique_ptr<QQuickView> view(vesh::kit::gallery::show(page, palette));
            const QString file = out.filePath(QStringLiteral("kit-%1-%2.png").arg(page, palette));
            // A null view or a failed save counts as one failure, and the loop goes on with the
            // rest.
            if (!view || !vesh::kit::gallery::grab(*view).save(file)) {
                qWarning().noquote() << "could not render" << file;
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
