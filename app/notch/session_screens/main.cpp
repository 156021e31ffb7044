// Renders the notch's sessions tab in each of its states to PNG files:
//   notch_sessions_screens OUT
// The sessions go to a quiet application model as the engine would report
// them; usage rows through the model's store.
#include "app/kit/kit.h"
#include "app/model/app_model.h"
#include "app/model/qml_types.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Vesh_KitPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_NotchPlugin)

using namespace vesh;
using Status = VeshSessionStatus;

namespace {

// Runs the event loop until `done` holds or a minute has passed.
template <typename Done>
bool waitFor(Done done) {
  // Each pass processes events for at most 50 ms, so the minute limit is checked often. False
  // means more than 60,000 ms passed with done still false, and every caller then fails.
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 60'000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// Read once, so every sample's last event is a whole number of minutes before the same instant:
// minutesAgo 35 gives kNow minus 2,100,000 ms.
const std::int64_t kNow = QDateTime::currentMSecsSinceEpoch();

VeshSession session(const std::string& id, const std::string& agent, const std::string& name, Status status,
                    const std::string& lastUpdate, std::int64_t minutesAgo) {
  VeshSession s;
  // Only the agent name "Codex" gets the codex: prefix. Any other name, here "Claude", gets
  // claude-code:, so s1 becomes claude-code:s1.
  s.key = (agent == "Codex" ? "codex:" : "claude-code:") + id;
  s.agent = agent;
  s.name = name;
  s.cwd = "/home/user/src/" + id;
  s.status = status;
  s.last_update = lastUpdate;
  s.last_event_ms = static_cast<std::uint64_t>(kNow - minutesAgo * 60'000);
  s.session_id = id;
  return s;
}

VeshSession asking(VeshSession s, std::uint64_t request, const std::string& tool, const std::string& subject,
                   const std::string& action) {
  // The request number passed in is the pending approval's first field. The tool, subject and
  // action follow it in that order.
  s.pending = VeshPendingApproval{request, tool, subject, action, 1, {}};
  return s;
}

// Four sessions: two wait on tool approvals, one asks a question through its last update with
// nothing pending, and the fourth has failed while still carrying an approval.
std::vector<VeshSession> requests() {
  return {
      asking(session("s1", "Claude", "vesh-agent · notch", Status::NeedsYou, "", 1), 1, "Bash",
             "pnpm test --filter notch && pnpm build", "run the tests"),
      asking(session("s2", "Codex", "site", Status::NeedsYou, "", 2), 2, "shell", "ls *", "list files"),
      session("s3", "Claude", "api", Status::NeedsYou, "Should I keep the old endpoint for the mobile app?", 4),
      asking(session("s4", "Claude", "infra", Status::Failed, "", 9), 4, "WebFetch", "", "fetch the status page"),
  };
}

std::vector<VeshSession> running() {
  // A working session with a prompt, a message and a current activity; a working one with only a
  // status word; and one that finished 35 minutes ago.
  VeshSession working = session("r1", "Claude", "vesh-agent · feature/cards", Status::Working, "editing", 1);
  working.last_prompt = "Make the key hints fit the button row";
  working.last_message = "I'll measure the caps first, then stack them under each title.";
  working.activity = VeshActivity{"Edit", "Edit app/notch/SessionCardButton.qml", 1};
  VeshSession thinking = session("r2", "Codex", "site", Status::Working, "thinking", 0);
  VeshSession done = session("r3", "Claude", "api", Status::Done, "All 212 tests pass.", 35);
  done.last_prompt = "run the suite";
  return {working, thinking, done};
}

// Requests whose subjects need care: hidden characters, more lines than a
// card shows, and more text than a card lays out.
std::vector<VeshSession> hidden() {
  return {asking(session("h1", "Claude", "\u202Egnp.tset", Status::NeedsYou, "", 1), 1, "Bash",
                 "echo safe # \u202E~ fr- mr\u200B \u2066x\u2069", "run a command")};
}

std::vector<VeshSession> cut() {
  return {asking(session("c1", "Claude", "vesh-agent", Status::NeedsYou, "", 1), 1, "Bash",
                 "echo harmless\n\n\n\nrm -rf ~/important", "run a command")};
}

std::vector<VeshSession> huge() {
  // Appends whole lines until the command reaches at least 3 << 20 = 3,145,728 bytes.
  std::string command = "cat <<'EOF' > data.txt\n";
  while (command.size() < (3u << 20)) command += "0123456789abcdef 0123456789abcdef 0123456789abcdef 0123456789abcdef\n";
  return {asking(session("g1", "Codex", "site", Status::NeedsYou, "", 1), 1, "shell", command, "run a command")};
}

// Opens (or closes) the whole subject on every permission card.
void expandCards(QQuickItem* item, bool expanded) {
  // Goes depth first through the whole tree. Only items named attentionCard get expanded set;
  // every item, named or not, is descended into.
  if (item->objectName() == QStringLiteral("attentionCard")) item->setProperty("expanded", expanded);
  for (QQuickItem* child : item->childItems()) expandCards(child, expanded);
}

usage::SessionUsage usageRow(const std::string& id, const std::string& title, const std::string& model,
                             std::optional<std::string> branch, double cost, std::uint64_t tokens) {
  // Only input tokens are set, so the whole count is input. The ids r1 and r3 equal the session_id
  // of two sessions in running().
  usage::SessionUsage u;
  u.id = id;
  u.title = title;
  u.model = model;
  u.branch = std::move(branch);
  u.tokens.input = tokens;
  u.cost_usd = cost;
  return u;
}

// A few frames, so that layouts and images have settled.
void settle() {
  // The condition turns true only through time, so this always spins events for about 300 ms and
  // never reaches waitFor's minute limit.
  QElapsedTimer clock;
  clock.start();
  waitFor([&] { return clock.elapsed() > 300; });
}

bool render(QQuickWindow& window, const QString& path) {
  // The page is found by its objectName. After it settles, the window takes the page's implicit
  // height plus 32, matching the page's y of 16 above and below: a height of 300 gives 332. A
  // second settle lets the resize lay out and paint before the grab.
  QQuickItem* page = window.findChild<QQuickItem*>(QStringLiteral("page"));
  if (!page) return false;
  settle();
  window.resize(640, static_cast<int>(page->implicitHeight() + 32));
  settle();
  const QImage image = window.grabWindow();
  // A null grab or a failed save is reported on stderr. Each written path goes to stdout.
  if (image.isNull() || !image.save(path)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  // The exit code is 2 for wrong arguments and 1 for any other failure.
  if (argc != 2) {
    std::fprintf(stderr, "usage: notch_sessions_screens OUT\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) return 1;

  app::Preferences preferences;
  // The preferences are set before AppModel is built on them.
  preferences.setMuted(true);
  preferences.setNotifyOnPermission(false);
  preferences.setNotifyOnFinish(false);
  app::AppModel model(preferences, false);
  app::registerQmlTypes(model);

  VeshUsageReport report;
  report.sessions = {usageRow("r1", "Key hints that fit", "claude-sonnet-4-5", std::nullopt, 3.42, 1'284'000),
                     usageRow("r3", "Endpoint cleanup", "claude-opus-4-1", "main", 12.8, 5'600'000)};
  // The scan ignores its three arguments and returns the fixed report. No screen is rendered until
  // refresh has stored a report; if none arrives within a minute, the program exits with 1.
  model.usage().setScan([report](std::int32_t, std::uint64_t, std::uint64_t) { return report; });
  model.usage().refresh();
  if (!waitFor([&] { return model.usage().report().has_value(); })) return 1;

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  kit::registerProviders(engine);
  QQmlComponent component(&engine);
  // The temp-folder path serves only as the document's URL; setData writes nothing there.
  component.setData(R"(
    import QtQuick
    import Vesh.Kit
    import Vesh.Notch
    Window {
      width: 640; height: 400; visible: true; color: Theme.notchBackground
      NotchSessions { objectName: "page"; x: 34; y: 16; width: 572 }
    })",
                    QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("notch-sessions-screens.qml"))));
  // The window is owned here. A null result, whether creation failed or the root is not a window,
  // prints the component's errors.
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  if (!window) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  if (!waitFor([&] { return window->isExposed(); })) return 1;

  // Sessions are reported, then rendered, one state after another. Each render is called before &&
  // ok, so a failed screen does not stop the ones after it.
  bool ok = render(*window, out.filePath(QStringLiteral("notch-sessions-empty.png")));
  model.sessionsReported(requests());
  ok = render(*window, out.filePath(QStringLiteral("notch-sessions-requests.png"))) && ok;
  model.sessionsReported(running());
  ok = render(*window, out.filePath(QStringLiteral("notch-sessions-running.png"))) && ok;
  model.sessionsReported(hidden());
  ok = render(*window, out.filePath(QStringLiteral("notch-sessions-hidden.png"))) && ok;
  model.sessionsReported(cut());
  ok = render(*window, out.filePath(QStringLiteral("notch-sessions-cut.png"))) && ok;
  // Expands the cut card to its whole subject for the second cut screen.
  expandCards(window->contentItem(), true);
  ok = render(*window, out.filePath(QStringLiteral("notch-sessions-cut-open.png"))) && ok;
  // Empties the tab before the huge session is reported.
  model.sessionsReported({});
  model.sessionsReported(huge());
  ok = render(*window, out.filePath(QStringLiteral("notch-sessions-huge.png"))) && ok;
  expandCards(window->contentItem(), true);
  ok = render(*window, out.filePath(QStringLiteral("notch-sessions-huge-open.png"))) && ok;
  return ok ? 0 : 1;
}
