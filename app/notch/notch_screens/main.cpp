// Renders the notch as the desktop shows it, the real controller and window
// over a plain backdrop window, to PNG files:
//   notch_screens OUT [SUFFIX]
// SUFFIX (for example "-composited") is added to every state's name.
#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"
#include "app/notch/notch_controller.h"
#include "app/notch/notch_shape.h"
#include "app/notch/notch_window.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQmlEngine>
#include <QRasterWindow>
#include <QScreen>
#include <QSettings>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

// Both QML modules are linked in statically, so their plugins must be imported here for the engine
// to resolve them.
Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace vesh;

namespace {

// Runs the loop until done holds (a minute at most), then a little longer.
template <typename Done>
void settleUntil(Done done) {
  // Each pass processes events for at most 20 ms, so done is polled often. The loop gives up after
  // 60,000 ms even if done never holds.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Spins the loop for a fixed time so timers and animations run, for states there is nothing to
// wait on.
void settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Builds a session report whose key, directory and session id all come from id, stamped with the
// current time.
VeshSession session(const std::string& id, VeshSessionStatus status) {
  VeshSession s;
  s.key = "claude-code:" + id;
  s.agent = "Claude";
  s.name = "vesh-agent";
  s.cwd = "/home/user/src/" + id;
  s.status = status;
  s.last_update = "editing";
  s.last_event_ms = std::uint64_t(QDateTime::currentMSecsSinceEpoch());
  s.session_id = id;
  return s;
}

// Fills the whole screen with a light horizontal gradient, so every grab shows the notch over the
// same background.
class Backdrop : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(214, 226, 240));
    g.setColorAt(1, QColor(236, 222, 206));
    p.fillRect(QRect(QPoint(), size()), g);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Exit code 2 is kept for bad usage; 1 means a missing item or a failed save.
  if (argc < 2) {
    std::fprintf(stderr, "usage: notch_screens OUT [SUFFIX]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  QDir().mkpath(out);

  // The preferences live in an ini file inside the output directory, so the run reads and writes
  // only that file.
  app::Preferences preferences(std::make_unique<QSettings>(QDir(out).filePath(".notch-screens.ini"),
                                                           QSettings::IniFormat));
  preferences.setMuted(false);
  // Hover expansion is off so that the pointer's position cannot open the card between shots.
  preferences.setNotchExpandOnHover(false);
  app::AppModel model(preferences, false);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  kit::registerProviders(engine);
  app::registerQmlTypes(model);

  Backdrop backdrop;
  backdrop.setFlags(Qt::FramelessWindowHint);
  backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
  backdrop.show();
  settle(300);

  notch::NotchController controller(model, engine);
  controller.start();
  settle(800);
  QScreen* screen = QGuiApplication::primaryScreen();
  // The strip grab is the notch window widened by 24 px on each side and extended 16 px below. A
  // 200 by 32 window gives 248 by 48.
  const QRect strip = controller.window()->geometry().adjusted(-24, 0, 24, 16);
  // A 680 by 480 area centred on the window at the top of the screen, a little larger than the 640
  // by 456 expanded card.
  const QRect card(controller.window()->geometry().center().x() - 340, 0, 680, 480);

  int failures = 0;
  auto shoot = [&](const QString& name, const QRect& area) {
    const QString path = QDir(out).filePath(name + suffix + ".png");
    QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    // Grabs under 100 px tall, meaning the strip, are enlarged three times with nearest-neighbour
    // scaling; 248 by 48 becomes 744 by 144.
    if (area.height() < 100) image = image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A failed save only counts towards the exit code; the path is still printed.
    if (!image.save(path)) ++failures;
    std::printf("%s\n", qPrintable(path));
  };

  shoot("notch-strip-idle", strip);
  model.sessionsReported({session("w", VeshSessionStatus::Working)});
  settle(600);
  shoot("notch-strip-working", strip);
  preferences.setNotchOpenOnApproval(false);  // the strip itself, not the card
  model.sessionsReported({session("n", VeshSessionStatus::NeedsYou), session("w", VeshSessionStatus::Working)});
  settle(600);
  shoot("notch-strip-needs-you", strip);
  model.sessionsReported({session("d", VeshSessionStatus::Done)});
  model.setMuted(true);
  settle(600);
  shoot("notch-strip-muted", strip);
  model.setMuted(false);
  model.sessionsReported({});
  settle(300);

  // Animations advance a frame's time per frame drawn, so a slow software
  // renderer takes longer: wait for the states themselves.
  QQuickItem* view = controller.window()->contentItem()->childItems().value(0);
  auto* shape = view ? view->findChild<notch::NotchShape*>("notchShape") : nullptr;
  auto* cardLayer = view ? view->findChild<QQuickItem*>("notchCard") : nullptr;
  auto* stripLayer = view ? view->findChild<QQuickItem*>("notchStrip") : nullptr;
  // Without all three named items nothing can be waited on, so the run stops with 1.
  if (!shape || !cardLayer || !stripLayer) return 1;
  controller.expand();
  // Open means the shape has reached the expanded width of 640 and the card layer is fully opaque.
  settleUntil([&] { return shape->width() == 640 && cardLayer->opacity() == 1; });
  settle(300);
  shoot("notch-card-open", card);
  controller.collapse();
  // Closed means the shape is under 30 px tall again and the strip layer is fully opaque.
  settleUntil([&] { return shape->height() < 30 && stripLayer->opacity() == 1; });
  settle(600);
  shoot("notch-card-closed", card);

  // A request cut at 1 MB with its whole subject open: the box scrolls, the
  // answers stay in the card.
  VeshSession asking = session("h", VeshSessionStatus::NeedsYou);
  std::string command = "echo ";
  while (command.size() < (1u << 20)) command += "0123456789abcdef 0123456789abcdef 0123456789abcdef\n";
  asking.pending = VeshPendingApproval{1, "Bash", command, "run a command", 1, {}};
  model.sessionsReported({asking});
  controller.expand();
  settleUntil([&] { return shape->width() == 640 && cardLayer->opacity() == 1; });
  // Delegates are children of their list's items, not of its objects.
  std::function<QQuickItem*(QQuickItem*)> attentionIn = [&](QQuickItem* item) -> QQuickItem* {
    if (item->objectName() == QStringLiteral("attentionCard")) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = attentionIn(child)) return found;
    return nullptr;
  };
  // The delegate appears only after the model update reaches the view, so its arrival is awaited.
  settleUntil([&] { return attentionIn(cardLayer) != nullptr; });
  QQuickItem* attention = attentionIn(cardLayer);
  if (!attention) return 1;
  attention->setProperty("expanded", true);
  settle(600);
  shoot("notch-card-huge-open", card);
  // Returns 0 only when every image was saved.
  return failures == 0 ? 0 : 1;
}
