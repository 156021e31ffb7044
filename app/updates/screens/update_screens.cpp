// update_screens OUT: writes update-window-<state>.png for every state of the
// update window, shown as the application shows it, over a plain backdrop.
#include "app/kit/kit.h"
#include "app/updates/update_prompt.h"
#include "app/updates/updates.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_UpdatesPlugin)

using namespace vesh::updates;

namespace {

// Runs the event loop until the window has drawn a few frames.
void settle(QQuickWindow* window) {
  int frames = 0;
  QEventLoop loop;
  auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
    if (++frames >= 3) loop.quit();
    else window->update();
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  window->update();
  loop.exec();
  QObject::disconnect(connection);
}

Release sample(int rows, QString version = QStringLiteral("1.5.0"), QString url = "https://veshagent.com/download") {
  const QList<Highlight> notes = {
      {"Quieter notch", "It stays closed while you type and opens when an agent needs you."},
      {"Routes", "Jump to every agent's skills, commands and rules from one page."},
      {"Sharper charts", "Spend and tokens redraw at once when you pick another range."},
  };
  Release r{std::move(version), 43, std::move(url), {}};
  for (int i = 0; i < rows; ++i) r.highlights.append(notes[i % notes.size()]);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    qWarning("usage: update_screens OUT");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) return 1;

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  vesh::kit::registerProviders(engine);
  const AppVersion running{42, QStringLiteral("1.4.0")};
  Updates updates(engine, running);

  // A plain backdrop the size of a small desktop, the window centred on it.
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen->availableGeometry();
  const QSize size(900, 760);
  QQuickWindow backdrop;
  backdrop.setFlags(Qt::Window | Qt::FramelessWindowHint);
  backdrop.setColor(QColor(0x6b, 0x7a, 0x8f));
  backdrop.setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
  backdrop.show();
  settle(&backdrop);

  const QList<std::pair<QString, Prompt>> states = {
      {"available", {PromptKind::Available, {}, sample(3)}},
      {"available-long", {PromptKind::Available, {}, sample(14)}},
      {"available-empty", {PromptKind::Available, {}, sample(0)}},
      // A 300-character version over 15,000 highlights, as a record under
      // the size cap may bring.
      {"available-huge", {PromptKind::Available, {}, sample(15'000, QStringLiteral("1.5.0-") + QString(294, u'7'))}},
      {"available-refused", {PromptKind::Available, {}, sample(3, QStringLiteral("1.5.0"), "https://user:pw@veshagent.com/download")}},
      {"whatsnew", {PromptKind::WhatsNew, QStringLiteral("1.3.0"), bundledRelease(running)}},
      {"whatsnew-before", {PromptKind::WhatsNew, {}, bundledRelease(running)}},
      {"uptodate", {PromptKind::UpToDate, {}, {}}},
      {"failed", {PromptKind::Failed, {}, {}}},
  };
  int failures = 0;
  for (const auto& [name, prompt] : states) {
    updates.show(prompt);
    QQuickWindow* window = updates.window();
    if (!window) {
      ++failures;
      continue;
    }
    settle(window);
    // "Download update" with an address it may not open says so in the window.
    if (name == u"available-refused") {
      if (auto* card = window->property("card").value<UpdatePrompt*>()) card->choose(UpdatePrompt::Primary);
      settle(window);
    }
    const QRect r = backdrop.geometry();
    const QString file = out.filePath(QStringLiteral("update-window-%1.png").arg(name));
    if (!screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file)) {
      qWarning().noquote() << "could not write" << file;
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
