// Without a file manager on the bus, a file's folder is opened instead.
// Runs in a desktop without the recording file manager.
#include "app/model/agent_routes.h"
#include "app/platform/file_manager.h"
#include "support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

using vesh::app::AgentRoutes;
using namespace routes_support;

class NoFileManagerTest : public QObject {
  Q_OBJECT
 private slots:
  void opensTheFilesFolder() {
    const QString name = "org.freedesktop.FileManager1";
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QVERIFY(bus);
    QVERIFY2(!bus->isServiceRegistered(name).value(), "a file manager runs on the test bus");
    if (bus->activatableServiceNames().value().contains(name)) QSKIP("this machine can start a file manager");

    const QString folder = QDir::homePath() + "/.cursor/my rules #1";
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + "/style.mdc");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    AgentRoutes::open("~/.cursor/my rules #1/style.mdc");
    QTRY_COMPARE_WITH_TIMEOUT(openedPaths(), QStringList{folder}, 60'000);
    QCOMPARE(reveals(), QList<QJsonObject>());

    // A folder shown without a file manager opens itself, not its parent.
    vesh::platform::showFolder(folder);
    QTRY_COMPARE_WITH_TIMEOUT(openedPaths(), (QStringList{folder, folder}), 60'000);
  }
};

QTEST_MAIN(NoFileManagerTest)
#include "no_file_manager_test.moc"
