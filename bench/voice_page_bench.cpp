// The dashboard window's CPU use with each of two pages open: the overview
// (a still page) and the voice page, whose avatar redraws 30 times a second,
// plus the frames drawn. CPU is the whole process's (user + system) over the
// measured time, in % of one core. Target for the voice page: under 3 %.
//   tests/app/desktop.sh --x11 -- ./bench/voice_page_bench [seconds]
#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/model/qml_types.h"
#include "app/shell/startup.h"
#include "bench/cpu_share.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_DashboardPlugin)

namespace {

using bench::spin;

}  // namespace

int main(int argc, char** argv) {
  vesh::shell::choosePlatform();  // as the application reaches this display
  QGuiApplication app(argc, argv);
  vesh::shell::chooseSceneGraph();  // and draws on it
  const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
  QTemporaryDir dir;
  vesh::app::Preferences preferences(std::make_unique<QSettings>(dir.filePath("bench.conf"), QSettings::IniFormat));
  vesh::app::AppModel model(preferences, false);
  model.accountStateReported({vesh::VeshAccountState::Active{5, 100, std::nullopt}});
  vesh::app::registerQmlTypes(model);
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  vesh::kit::registerProviders(engine);
  engine.load(QUrl(QStringLiteral("qrc:/Vesh/Dashboard/Main.qml")));
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;
  window->show();
  for (int i = 0; i < 100 && !window->isExposed(); ++i) spin(50);
  if (!window->isExposed()) return 1;
  int frames = 0;
  QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });

  std::printf("%-9s %10s %8s  (over %d s; target for voice: under 3%%)\n", "page", "CPU %", "frames/s", seconds);
  bool within = true;
  for (auto page : {vesh::app::DashboardPage::Overview, vesh::app::DashboardPage::Voice}) {
    model.setPage(page);
    spin(2000);  // the page built and settled
    frames = 0;
    const bench::CpuSpan span = bench::cpuOver(seconds * 1000);
    const double percent = 100 * span.share;
    std::printf("%-9s %10.2f %8.1f\n", qPrintable(vesh::app::rawValue(page)), percent, frames / span.seconds);
    if (page == vesh::app::DashboardPage::Voice) within = percent < 3;
  }
  return within ? 0 : 3;
}
