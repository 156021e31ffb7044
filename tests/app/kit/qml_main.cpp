// Runs every qml/tst_*.qml with the kit's QML module and image providers.
#include "app/kit/kit.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        vesh::kit::registerProviders(*engine);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(kit, Setup)

#include "qml_main.moc"
