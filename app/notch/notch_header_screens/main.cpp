// notch_header_screens OUT: writes notch-header-<state>.png (the card's
// header and tab bar), notch-cat-sheet.png (the cat's moods, poses and gazes)
// and notch-ring-frames.png (the attention mark through one ring), on black.
// Run it in a scratch HOME: the model's settings file is written there.
#include "app/kit/kit.h"
#include "app/kit/snapshot.h"
#include "app/model/app_model.h"
#include "app/model/preferences.h"
#include "app/model/qml_types.h"
#include "app/notch/notch_header.h"
#include "app/notch/notch_state.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The QML documents below import Vesh.Kit and Vesh.Notch, which these macros bring in as static
// plugins.
Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace vesh::app;
using vesh::notch::NotchState;
using vesh::notch::NotchTab;

namespace {

// A fixed instant that falls on a whole minute (divisible by 60 000). The tickers' clock and every
// reset time below are counted from it, so each picture comes out the same on every run.
constexpr qint64 kNow = 1'765'000'020'000;

// An inset of 34 with a width of 572 centres the header on the 640-wide card. The notch property
// is required and must be passed in; alert is forwarded to the tab bar.
const char* kHeader = R"qml(import QtQuick
import Vesh.Kit
import Vesh.Notch
Rectangle {
    id: card
    required property NotchState notch
    property bool alert: false
    width: 640; height: 132
    color: Theme.notchBackground
    NotchHeader { x: 34; y: 8; width: 572; state: card.notch }
    NotchTabBar {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom; anchors.bottomMargin: 14
        state: card.notch
        alert: card.alert
    }
}
)qml";

// Rows: a pose or mood at a time (seconds after the reference date); columns:
// the nine gazes. A large pixel shows the squares; the last row is at 1.3.
const char* kCatSheet = R"qml(import QtQuick
import Vesh.Kit
import Vesh.Notch
Rectangle {
    width: sheet.width + 40; height: sheet.height + 40
    color: "black"
    Column {
        id: sheet
        x: 20; y: 20
        spacing: 14
        Repeater {
            model: [
                {label: "idle, at rest", mood: Cat.Idle, t: 30.3, pixel: 4},
                {label: "blink", mood: Cat.Idle, t: 36.1, pixel: 4},
                {label: "working, tips thin", mood: Cat.Working, t: 26.02, pixel: 4},
                {label: "working, tips folded", mood: Cat.Working, t: 26.07, pixel: 4},
                {label: "needs you, twitch", mood: Cat.NeedsYou, t: 13.22, pixel: 4},
                {label: "hop 0.015 s", mood: Cat.Idle, t: 60.015, pixel: 4},
                {label: "hop 0.12 s", mood: Cat.Idle, t: 60.12, pixel: 4},
                {label: "hop 0.16 s", mood: Cat.Idle, t: 60.16, pixel: 4},
                {label: "hop 0.25 s", mood: Cat.Idle, t: 60.25, pixel: 4},
                {label: "hop 0.42 s", mood: Cat.Idle, t: 60.42, pixel: 4},
                {label: "strip size (1.3)", mood: Cat.Idle, t: 30.3, pixel: 1.3}
            ]
            Row {
                id: line
                required property var modelData
                spacing: 4
                Text {
                    width: 150
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.font(12)
                    color: Theme.notchMuted
                }
                Repeater {
                    model: [Qt.point(0, 0), Qt.point(-1, -1), Qt.point(0, -1), Qt.point(1, -1), Qt.point(1, 0),
                            Qt.point(1, 1), Qt.point(0, 1), Qt.point(-1, 1), Qt.point(-1, 0)]
                    Item {
                        required property point modelData
                        width: 4 * 22; height: 4 * 20
                        PixelCat {
                            anchors.centerIn: parent
                            mood: line.modelData.mood
                            gaze: parent.modelData
                            pixel: line.modelData.pixel
                            fixedTime: line.modelData.t
                        }
                    }
                }
            }
        }
    }
}
)qml";

// The mark through one ring, three times its size.
const char* kRing = R"qml(import QtQuick
import Vesh.Kit
import Vesh.Notch
Rectangle {
    width: frames.width + 40; height: frames.height + 40
    color: "black"
    Row {
        id: frames
        x: 20; y: 20
        spacing: 16
        Repeater {
            model: [0, 0.04, 0.2, 0.4, 0.64, 0.9, 1.24, 3.0, 5.04]
            Column {
                id: frame
                required property real modelData
                spacing: 6
                Item {
                    width: 90; height: 90
                    AttentionMark {
                        anchors.centerIn: parent
                        scale: 3
                        fixedPhase: frame.modelData
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: frame.modelData.toFixed(2) + " s"
                    textFormat: Text.PlainText
                    font: Theme.font(12)
                    color: Theme.notchMuted
                }
            }
        }
    }
}
)qml";

// Every picture goes through the same snapshot call with the same 1500 ms argument; the caller
// counts a false return as a failure.
bool render(const QString& file, const char* document, const QVariantMap& properties) {
  return vesh::kit::saveSnapshot(file, document, properties, std::chrono::milliseconds(1500));
}

// The month cost is always 1234.6, rounded to whole dollars on the chip. Codex limits are set only
// when a pair is given, so codexWindow is null otherwise.
vesh::VeshUsageReport report(double claude, qint64 claudeReset, std::optional<std::pair<double, qint64>> codex) {
  vesh::VeshUsageReport r;
  r.claude_five_hour.used_percent = claude;
  r.claude_five_hour.resets_at_ms = claudeReset;
  r.month.cost_usd = 1234.6;
  if (codex) {
    vesh::VeshCodexLimits limits;
    limits.five_hour.used_percent = codex->first;
    limits.five_hour.resets_at_ms = codex->second;
    r.codex = limits;
  }
  return r;
}

// The usage store's scan is replaced by one that returns the fixed report whatever its arguments.
// Refresh then runs it, and events are processed in 20 ms slices until loading ends or 30 s pass.
bool giveReport(AppModel& model, std::optional<vesh::VeshUsageReport> report) {
  if (!report) return true;  // the store has none until its first scan
  model.usage().setScan([r = *report](std::int32_t, std::uint64_t, std::uint64_t) { return r; });
  model.usage().refresh();
  QElapsedTimer waited;
  waited.start();
  while (model.usage().isLoading() && waited.elapsed() < 30'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // A store still loading after the wait counts as failure, and that header is not rendered.
  return !model.usage().isLoading();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QSG_RENDER_LOOP", "basic");  // Xvfb has no vertical sync
  QGuiApplication app(argc, argv);
  // Exits 2 for a wrong argument count, and 1 when the folder cannot be made or any picture fails.
  if (argc != 2) {
    qWarning("usage: notch_header_screens OUT");
    return 2;
  }
  // The one argument is the output folder, made with its parents if missing.
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) return 1;
  // Every ticker reads this clock, so each header's now is kNow.
  vesh::notch::MinuteTicker::setClock([] { return QDateTime::fromMSecsSinceEpoch(kNow, Qt::UTC); });

  struct Header {
    const char* name;
    std::optional<vesh::VeshUsageReport> report;
    NotchTab tab;
    bool pinned, muted, alert;
  };
  const qint64 minute = 60'000;
  // full: Claude 42% green with "2h5m", Codex 91% red with 3000 minutes as "2d2h". amber: 75%
  // amber, "7m", no Codex wing. long-reset: Claude "12d23h"; Codex's reset is a minute past, so it
  // shows 0% green and "idle" despite 104.
  const Header headers[] = {
      {"empty", std::nullopt, NotchTab::Sessions, false, false, false},
      {"full", report(42, kNow + 125 * minute, std::pair{91.0, kNow + 3000 * minute}), NotchTab::Usage, true, true,
       true},
      {"amber", report(75, kNow + 7 * minute, std::nullopt), NotchTab::Routes, false, false, true},
      {"long-reset", report(12, kNow + (12 * 1440 + 23 * 60) * minute, std::pair{104.0, kNow - minute}),
       NotchTab::Voice, false, true, false},
  };
  // A failing picture is counted and the rest still render.
  int failures = 0;
  for (const Header& h : headers) {
    // Each header gets fresh preferences, model and state. The settings file in HOME is rewritten
    // with the muted flag, hence the scratch HOME.
    Preferences preferences(std::make_unique<QSettings>(QDir::home().filePath(QStringLiteral("notch-header-screens.conf")),
                                                        QSettings::IniFormat));
    preferences.setMuted(h.muted);
    AppModel model(preferences, false);
    registerQmlTypes(model);
    NotchState state;
    // Tab and pin reach the header only through this state, passed as its required notch property;
    // mute goes through the model's preferences.
    state.setTab(h.tab);
    state.setPinned(h.pinned);
    // One file per header, named from its entry, such as notch-header-full.png.
    const QString file = out.filePath(QStringLiteral("notch-header-%1.png").arg(h.name));
    // When the report fails, short-circuiting skips the render, and both failures give the same
    // warning.
    if (!giveReport(model, h.report) ||
        !render(file, kHeader, {{"notch", QVariant::fromValue(&state)}, {"alert", h.alert}})) {
      qWarning().noquote() << "could not render" << file;
      ++failures;
    }
  }
  // The cat sheet and ring frames take no properties; their times are fixed in the QML.
  for (auto [name, document] : {std::pair{"notch-cat-sheet.png", kCatSheet}, std::pair{"notch-ring-frames.png", kRing}}) {
    const QString file = out.filePath(QString::fromLatin1(name));
    if (!render(file, document, {})) {
      qWarning().noquote() << "could not render" << file;
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
