// notch_tabs_screens OUT: writes notch-<tab>-<full|empty>.png for the usage,
// servers, routes and updates tabs, each on the notch's black card. Run it in
// a scratch HOME: the routes screens create the agents' folders there.
#include "app/kit/kit.h"
#include "app/kit/snapshot.h"
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/model/qml_types.h"
#include "app/notch/tabs_screens/tab_samples.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace vesh::app;
using namespace notch_tab_samples;

namespace {

void makeRoutes() {
  for (const char* folder : {"/.claude/skills", "/.claude/agents", "/.claude/commands", "/.codex/sessions"})
    QDir().mkpath(home(folder));
  for (const char* file : {"/.claude/CLAUDE.md", "/.claude/settings.json", "/.codex/config.toml"}) {
    QFile f(home(file));
    f.open(QIODevice::WriteOnly);
  }
}

void removeRoutes() {
  QDir(home("/.claude")).removeRecursively();
  QDir(home("/.codex")).removeRecursively();
}

// The tab on the card: 640 wide, the page 34 in from each side.
QByteArray document(const QString& tab, const QString& binding) {
  return QStringLiteral(R"(import QtQuick
import Vesh.Kit
import Vesh.Notch
Rectangle {
    id: card
    property var input
    width: 640
    height: Math.max(456, page.height + 48)
    color: Theme.notchBackground
    %1 {
        id: page
        x: 34; y: 24
        width: 572
        %2
    }
}
)")
      .arg(tab, binding)
      .toUtf8();
}

bool render(const QString& file, const QString& tab, const QString& binding, const QVariant& data) {
  // Long enough for the meter to fill (80 ms, then 0.28 s after each day's
  // delay): without vertical sync animations advance a frame at a time.
  return vesh::kit::saveSnapshot(file, document(tab, binding), {{"input", data}}, std::chrono::milliseconds(4000));
}

}  // namespace

int main(int argc, char** argv) {
  // Xvfb has no vertical sync: the threaded render loop would leave the
  // meter's animations where they started.
  qputenv("QSG_RENDER_LOOP", "basic");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    qWarning("usage: notch_tabs_screens OUT");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) return 1;
  Preferences preferences(std::make_unique<QSettings>(home("/notch-tabs-screens.conf"), QSettings::IniFormat));
  AppModel model(preferences, false);
  registerQmlTypes(model);

  struct Screen {
    const char* name;
    const char* tab;
    const char* binding;
    QVariant data;
    bool routes;
  };
  const Screen screens[] = {
      {"usage-full", "NotchUsage", "report: card.input", fullReport(), false},
      {"usage-empty", "NotchUsage", "report: card.input", QVariant(), false},
      {"servers-full", "NotchServers", "servers: card.input", servers(), false},
      {"servers-empty", "NotchServers", "servers: card.input", QVariantList(), false},
      {"routes-full", "NotchRoutes", "", QVariant(), true},
      {"routes-empty", "NotchRoutes", "", QVariant(), false},
      {"updates-full", "NotchUpdates", "history: card.input", history(), false},
      {"updates-empty", "NotchUpdates", "history: card.input", QVariantList(), false},
  };
  int failures = 0;
  for (const Screen& s : screens) {
    removeRoutes();
    if (s.routes) makeRoutes();
    const QString file = out.filePath(QStringLiteral("notch-%1.png").arg(s.name));
    if (!render(file, s.tab, s.binding, s.data)) {
      qWarning().noquote() << "could not render" << file;
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
