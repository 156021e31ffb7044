/*
 * Renders gallery pages for screenshots. pages() lists the .qml files in the folder fixed at build
 * time by VESH_KIT_GALLERY_DIR. show() selects the palette, builds a QQuickView with the kit's
 * image providers and loads one page. grab() then polls that shown view until its frames stop
 * changing. show must come before grab, and the caller deletes the view.
 */
#include "app/kit/gallery/gallery.h"

#include "app/kit/kit.h"
#include "app/kit/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

namespace vesh::kit::gallery {

namespace {

QString folder() { return QStringLiteral(VESH_KIT_GALLERY_DIR); }

} // namespace

// Names come sorted by file name with the four-character ".qml" suffix chopped off, so "a.qml"
// lists as "a".
QStringList pages() {
    QStringList names;
    for (const QString &f : QDir(folder()).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name))
        names << f.chopped(4);
    return names;
}

QQuickView *show(const QString &page, const QString &appearance) {
    // An unknown palette name falls back to classic instead of failing.
    selectAppearance(appearanceFromName(appearance).value_or(Appearance::classic));
    auto *view = new QQuickView;
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    // The providers must be on the engine before setSource, so the page's symbol and mark images
    // can resolve.
    registerProviders(*view->engine());
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setSource(QUrl::fromLocalFile(folder() + u'/' + page + QStringLiteral(".qml")));
    if (view->status() != QQuickView::Ready) {
        for (const auto &e : view->errors()) qWarning().noquote() << e.toString();
        delete view;
        return nullptr;
    }
    view->show();
    QElapsedTimer waited;
    waited.start();
    while (!view->isExposed() && waited.elapsed() < 5000) QCoreApplication::processEvents();
    return view;
}

QImage grab(QQuickView &view) {
    QImage last = view.grabWindow();
    QElapsedTimer waited;
    waited.start();
    // Each round lets events run for about 60 ms, then grabs again. Two equal grabs in a row end
    // the loop; after five seconds the latest frame is returned regardless.
    while (waited.elapsed() < 5000) {
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QImage next = view.grabWindow();
        if (next == last) break;
        last = std::move(next);
    }
    return last;
}

} // namespace vesh::kit::gallery
