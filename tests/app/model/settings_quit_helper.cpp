// A process that keeps assigning the volume, as a slider drag does, and quits
// through the application's own path on a termination signal. It prints
// "ready" once assigning, and at quit the last volume it assigned.
#include "app/model/preferences.h"
#include "app/shell/startup.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  vesh::shell::quitOnTerminationSignals();
  vesh::app::Preferences preferences(
      std::make_unique<QSettings>(QString::fromLocal8Bit(argv[1]), QSettings::IniFormat));
  int step = 0;
  double last = 0;
  QTimer drag;
  drag.setInterval(1);
  QObject::connect(&drag, &QTimer::timeout, [&] {
    last = 0.1 + double(++step % 90) / 100.0;
    preferences.setVolume(last);
    preferences.setValue(QStringLiteral("step"), step);
    if (step == 1) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
  });
  drag.start();
  const int status = app.exec();
  std::printf("last %d %.17g\n", step, last);
  std::fflush(stdout);
  return status;
}
