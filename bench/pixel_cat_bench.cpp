// The pixel cat's costs: one frame's computation (run up to 30 times a
// second), its squares, and the picture drawn when the frame changes. With
// --idle: the share of one core used by an open card on the usage tab (the
// header with its minute tick, the tab bar, the usage tab, the cat paused)
// and by the live cat alone, each over 10 s with nothing changing.
#include "app/kit/kit.h"
#include "app/kit/pixel_cat.h"
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/model/qml_types.h"
#include "app/notch/notch_state.h"
#include "bench/cpu_share.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstring>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace vesh::kit;
using namespace vesh::notch;

namespace {

void BM_CatFrame(benchmark::State& state) {
  double t = 800'000'000.0;
  int mood = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(catFrame(t, static_cast<CatMood>(mood), QPoint(1, -1)));
    t += 1.0 / 30;
    mood = (mood + 1) % 3;
  }
}
BENCHMARK(BM_CatFrame);

void BM_CatSquares(benchmark::State& state) {
  const CatFrame frame = catFrame(30.3, CatMood::Idle, QPoint());
  for (auto _ : state) benchmark::DoNotOptimize(catSquares(frame, 1.3));
}
BENCHMARK(BM_CatSquares);

// The picture made when the frame changes, at 1 and 2 device pixels a point.
void BM_CatPicture(benchmark::State& state) {
  const CatFrame frame = catFrame(30.3, CatMood::Idle, QPoint());
  const double scale = double(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(PixelCat::render(frame, 1.3, scale));
}
BENCHMARK(BM_CatPicture)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

const char* kCard = R"qml(import QtQuick
import Vesh.Kit
import Vesh.Notch
Rectangle {
    id: card
    required property NotchState notch
    property bool live: false
    width: 640; height: 456
    color: Theme.notchBackground
    NotchHeader { visible: !card.live; x: 34; y: 8; width: 572; state: card.notch }
    NotchUsage { visible: !card.live; x: 34; y: 52; width: 572 }
    NotchTabBar {
        visible: !card.live
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom; anchors.bottomMargin: 14
        state: card.notch
    }
    PixelCat { x: 12; y: 8; paused: !card.live }
}
)qml";

// The share of one core over `seconds` with the card shown.
double idleShare(bool liveCat, double seconds) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("card.qml")));
  if (!file.open(QIODevice::WriteOnly) || file.write(kCard) < 0) return -1;
  file.close();
  NotchState state;
  state.setTab(NotchTab::Usage);
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  vesh::kit::registerProviders(*view.engine());
  view.setInitialProperties({{"notch", QVariant::fromValue(&state)}, {"live", liveCat}});
  view.setSource(QUrl::fromLocalFile(file.fileName()));
  if (view.status() != QQuickView::Ready) {
    for (const auto& e : view.errors()) qWarning().noquote() << e.toString();
    return -1;
  }
  view.show();
  bench::spin(3000);  // first frames, the usage tab's fills
  return bench::cpuOver(int(seconds * 1000)).share;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
    QTemporaryDir home;
    vesh::app::Preferences preferences(
        std::make_unique<QSettings>(home.filePath(QStringLiteral("bench.conf")), QSettings::IniFormat));
    vesh::app::AppModel model(preferences, false);
    vesh::app::registerQmlTypes(model);
    const double card = idleShare(false, 10);
    const double cat = idleShare(true, 10);
    std::printf("open card on the usage tab, idle: %.2f %% of one core\n", card * 100);
    std::printf("live cat on the strip:            %.2f %% of one core\n", cat * 100);
    return card < 0 || cat < 0 ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
