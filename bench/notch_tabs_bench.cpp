// Switching the notch card's page: the time from choosing a tab to the first
// frame that shows it, for the usage, servers, routes and updates tabs with
// sample contents. Target: 32 ms. Run under a display (Xvfb is fine):
//   ./bench/notch_tabs_bench [rounds]
#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/model/qml_types.h"
#include "app/notch/tabs_screens/tab_samples.h"
#include "app/shell/startup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

namespace {

// A card whose page is built afresh for each tab, as the notch does it.
constexpr char kCard[] = R"(import QtQuick
import Vesh.Kit
import Vesh.Notch
Rectangle {
    id: card
    property int tab: -1
    property var report
    property var servers
    property var history
    width: 640; height: 456
    color: Theme.notchBackground
    Component { id: usage; NotchUsage { report: card.report } }
    Component { id: servers; NotchServers { servers: card.servers } }
    Component { id: routes; NotchRoutes { } }
    Component { id: updates; NotchUpdates { history: card.history } }
    Loader {
        x: 34; y: 24; width: 572
        sourceComponent: [null, usage, servers, routes, updates][card.tab + 1] || null
    }
}
)";

double percentile(std::vector<double> v, double p) {
  std::ranges::sort(v);
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  vesh::shell::choosePlatform();  // as the application reaches this display
  QGuiApplication app(argc, argv);
  vesh::shell::chooseSceneGraph();  // and draws on it
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
  QTemporaryDir dir;
  vesh::app::Preferences preferences(
      std::make_unique<QSettings>(dir.filePath("bench.conf"), QSettings::IniFormat));
  vesh::app::AppModel model(preferences, false);
  vesh::app::registerQmlTypes(model);

  QFile qml(dir.filePath("card.qml"));
  if (!qml.open(QIODevice::WriteOnly) || qml.write(kCard) < 0) return 1;
  qml.close();
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  vesh::kit::registerProviders(*view.engine());
  view.setInitialProperties({{"report", notch_tab_samples::fullReport()},
                             {"servers", notch_tab_samples::servers()},
                             {"history", notch_tab_samples::history()}});
  view.setSource(QUrl::fromLocalFile(qml.fileName()));
  if (view.status() != QQuickView::Ready) {
    for (const auto& e : view.errors()) qWarning().noquote() << e.toString();
    return 1;
  }
  view.show();
  QQuickItem* card = view.rootObject();

  // Waits for the next frame on screen after `change`; its time in ms.
  auto frameAfter = [&](auto change) {
    QEventLoop loop;
    const auto c = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // never wait forever
    QElapsedTimer timer;
    timer.start();
    change();
    view.requestUpdate();  // a frame even when nothing changed
    loop.exec();
    QObject::disconnect(c);
    return double(timer.nsecsElapsed()) / 1e6;
  };
  frameAfter([&] { card->setProperty("tab", -1); });

  const char* names[] = {"usage", "servers", "routes", "updates"};
  std::printf("%-8s %8s %8s %8s  (ms, %d switches each; target 32)\n", "tab", "median", "p95", "max", rounds);
  bool within = true;
  for (int tab = 0; tab < 4; ++tab) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
      frameAfter([&] { card->setProperty("tab", -1); });
      times.push_back(frameAfter([&] { card->setProperty("tab", tab); }));
    }
    const double worst = *std::ranges::max_element(times);
    std::printf("%-8s %8.2f %8.2f %8.2f\n", names[tab], percentile(times, 0.5), percentile(times, 0.95), worst);
    within = within && percentile(times, 0.95) <= 32;
  }
  return within ? 0 : 3;
}
