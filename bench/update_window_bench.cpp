// The update window showing a release record of many highlights, as a record
// under the 1 MiB size cap may bring: the time from show() to the first frame,
// the longest the event loop went without turning from show() until half a
// second after that frame, the time until the window is closed again (the
// event loop is blocked meanwhile), and the resident memory before, with the
// window, and after it went. Targets: first frame under 200 ms and under 50 MB
// more memory for 28,000 highlights. Run under a display (Xvfb is fine; it
// draws as the application would there, in software where the X server
// offers no direct rendering):
//   ./bench/update_window_bench [highlights…]   (default 15000 28000)
#include "app/kit/kit.h"
#include "app/shell/startup.h"
#include "app/updates/updates.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_UpdatesPlugin)

using namespace vesh::updates;

namespace {

double residentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

// The longest gap between turns of the event loop while it runs.
class StallWatch {
 public:
  StallWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    timer_.start();
  }
  // Milliseconds; the gap up to now counts too.
  double stop() {
    turn();
    timer_.stop();
    return double(longest_) / 1e6;
  }

 private:
  void turn() {
    longest_ = std::max(longest_, clock_.nsecsElapsed());
    clock_.restart();
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// About as long as real notes: a 1 MiB record holds some 28,000 of these.
Release record(int highlights) {
  Release r{QStringLiteral("1.5.0"), 43, QStringLiteral("https://veshagent.com/download"), {}};
  for (int i = 0; i < highlights; ++i)
    r.highlights.append({QStringLiteral("Change %1").arg(i), QStringLiteral("What changed, in a sentence.")});
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  vesh::shell::choosePlatform();  // as the application reaches the display
  QGuiApplication app(argc, argv);
  vesh::shell::chooseSceneGraph();  // and draws on it
  QList<int> counts;
  for (int i = 1; i < argc; ++i) counts.append(std::atoi(argv[i]));
  if (counts.isEmpty()) counts = {15'000, 28'000};

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  vesh::kit::registerProviders(engine);
  Updates updates(engine, AppVersion{42, QStringLiteral("1.4.0")});
  // Warm: the QML types and the glyph compiled once.
  updates.show({PromptKind::Available, {}, record(3)});
  spin(500);
  updates.dismiss();
  spin(200);

  std::printf("%-11s %12s %12s %12s %10s %10s %10s\n", "highlights", "first frame", "longest stall", "close",
              "MB before", "MB shown", "MB after");
  StallWatch stalls;
  for (int count : counts) {
    const Prompt prompt{PromptKind::Available, {}, record(count)};
    const double before = residentMb();
    QElapsedTimer timer;
    timer.start();
    stalls.start();
    updates.show(prompt);
    QQuickWindow* window = updates.window();
    if (!window) return 1;
    QEventLoop frame;
    QObject::connect(window, &QQuickWindow::frameSwapped, &frame, &QEventLoop::quit);
    QTimer::singleShot(120'000, &frame, &QEventLoop::quit);
    frame.exec();
    const double firstFrame = double(timer.nsecsElapsed()) / 1e6;
    spin(500);
    const double longest = stalls.stop();
    const double shown = residentMb();
    timer.restart();
    updates.dismiss();
    spin(0);
    const double close = double(timer.nsecsElapsed()) / 1e6;
    spin(500);
    std::printf("%-11d %9.1f ms %10.1f ms %9.1f ms %10.1f %10.1f %10.1f\n", count, firstFrame, longest, close, before,
                shown, residentMb());
  }
  return 0;
}
