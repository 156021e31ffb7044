// Sessions that never end, piling up: what they cost the engine, the
// listener's conversion, the model and the notch's cards (all in this
// process, events through the real socket handler, muted):
//   QT_QPA_PLATFORM=offscreen ./bench/session_flood_bench [flood] [events]
// 1. One event's CPU, for the whole process, with 50 sessions held, then
//    after 5,000 session starts (the table may keep fewer).
// 2. The idle CPU over 10 s with them held.
// 3. The flood: `flood` (20,000) starts of new sessions from 8 senders at
//    once; right after the last is sent, the round trip of a request an allow
//    rule answers (given up after 120 s), then the time until the model shows
//    the engine's table for good (the same sessions in both, and neither
//    changing for a second after), and the idle CPU over 10 s with that table
//    held.
// Every wait sleeps in the event loop, so the CPU figures are the work's.
// Targets: the cost of an event and of idling does not grow with the
// sessions held; the allowed request is answered within a second.
#include "app/model/app_model.h"
#include "app/notch/session_cards.h"
#include "bench/cpu_share.h"

#include "core/hooks/bus.h"
#include "engine/engine.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFew = 50;
constexpr int kMany = 5000;
constexpr int kSenders = 8;

using bench::cpuSeconds;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

vesh::AgentEvent event(const std::string& session, const std::string& cwd, vesh::EventKind kind) {
  vesh::AgentEvent e;
  e.agent = vesh::Agent::ClaudeCode;
  e.session_id = session;
  e.cwd = cwd;
  e.location.project = "bench";
  e.kind = std::move(kind);
  return e;
}

vesh::AgentEvent started(const std::string& session, const std::string& cwd) {
  return event(session, cwd, vesh::EventKind::SessionStarted{});
}

vesh::AgentEvent tool(const std::string& session, const std::string& cwd, int n) {
  return event(session, cwd,
               vesh::EventKind::ToolStarted{"Bash", vesh::json::Value{{"command", "make step-" + std::to_string(n)}}});
}

// Sent as a hook sends it; a server that turned the connection away is asked again.
void send(const std::filesystem::path& socket, const vesh::AgentEvent& e) {
  for (int attempt = 0; attempt < 200 && !vesh::bus::send_event(socket, e); ++attempt) std::this_thread::sleep_for(5ms);
}

double idleCpuPercent() { return 100 * bench::cpuOver(10'000).share; }

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir;
  qputenv("HOME", dir.path().toUtf8());
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int flood = argc > 1 ? std::max(kSenders, std::atoi(argv[1])) : 20'000;
  const int events = argc > 2 ? std::max(10, std::atoi(argv[2])) : 300;

  vesh::app::Preferences preferences(
      std::make_unique<QSettings>(dir.filePath(QStringLiteral("bench.conf")), QSettings::IniFormat));
  preferences.setMuted(true);
  vesh::app::AppModel model(preferences, false);
  vesh::notch::SessionCards cards;
  cards.setApp(&model);
  const std::filesystem::path socket = dir.filePath(QStringLiteral("events.sock")).toStdString();
  if (!model.engine()->start(socket.string())) {
    std::fprintf(stderr, "the engine could not listen\n");
    return 1;
  }
  model.engine()->set_allow_rules({{"Bash", "npm *"}});
  int changes = 0;
  auto lastChange = Clock::now();  // and the CPU time then
  double lastChangeCpu = cpuSeconds();
  QObject::connect(&model, &vesh::app::AppModel::sessionsChanged, [&] {
    ++changes;
    lastChange = Clock::now();
    lastChangeCpu = cpuSeconds();
  });
  const std::string cwd = dir.path().toStdString();
  // The same sessions in the engine's table and the model's.
  const auto agree = [&] {
    std::vector<QString> engine, shown;
    for (const auto& s : model.engine()->sessions()) engine.push_back(QString::fromStdString(s.key));
    for (const auto& s : model.sessions()) shown.push_back(s.key);
    std::ranges::sort(engine);
    std::ranges::sort(shown);
    return engine == shown;
  };
  const auto shows = [&](const std::string& session) {
    const QString key = QStringLiteral("claude-code:") + QString::fromStdString(session);
    return std::ranges::any_of(model.sessions(), [&](const vesh::app::Session& s) { return s.key == key; });
  };
  // Until the model shows the engine's table for good: `last`, the newest
  // session sent, is shown (the server hands lines on in the order they came,
  // so the engine has handled all before it), a second passed without a new
  // list, and the two tables agree. The engine changes its table without
  // telling this thread, so the loop is woken to look.
  const auto settle = [&](const std::string& last, std::chrono::seconds limit, const char* what) {
    bench::awaitOrQuit([&] { return (last.empty() || shows(last)) && Clock::now() - lastChange >= 1s && agree(); },
                       limit, what, 100ms);
  };

  // Per event: a tool start of a held session, until the model shows a change.
  const auto perEvent = [&](const std::string& prefix, int held) {
    const double cpu = cpuSeconds();
    for (int i = 0; i < events; ++i) {
      const int before = changes;
      send(socket, tool(prefix + std::to_string(i % held), cwd, i));
      bench::awaitOrQuit([&] { return changes > before; }, 120s, "a tool event's list");
    }
    return (cpuSeconds() - cpu) * 1000 / events;
  };

  for (int s = 0; s < kFew; ++s) send(socket, started("few-" + std::to_string(s), cwd));
  settle("few-" + std::to_string(kFew - 1), 120s, "the first sessions' table");
  const double few = perEvent("few-", kFew);

  for (int s = 0; s < kMany - kFew; ++s) send(socket, started("many-" + std::to_string(s), cwd));
  settle("many-" + std::to_string(kMany - kFew - 1), 600s, "the table after 5,000 starts");
  const std::size_t heldMany = model.sessions().size();
  // The newest sessions are the ones any bound keeps.
  const double many = perEvent("many-", std::min<int>(kMany - kFew, 100));
  std::printf("one event's CPU: %.3f ms with %d sessions, %.3f ms after %d starts (%zu held)\n", few, kFew, many,
              kMany, heldMany);
  std::printf("idle CPU with %zu sessions held: %.2f%% of a core\n", heldMany, idleCpuPercent());

  const auto sending = Clock::now();
  const double cpu = cpuSeconds();
  std::vector<std::thread> senders;
  std::atomic<int> running{kSenders};
  for (int t = 0; t < kSenders; ++t)
    senders.emplace_back([&, t] {
      for (int i = t; i < flood; i += kSenders) send(socket, started("flood-" + std::to_string(i), cwd));
      --running;
    });
  bench::awaitOrQuit([&] { return running == 0; }, 600s, "the end of the flood's sending", 10ms);
  for (auto& s : senders) s.join();
  const double sent = since(sending);

  const auto asked = Clock::now();
  auto asking = std::async(std::launch::async, [&] {
    auto e = event("ruled", cwd, vesh::EventKind::ApprovalNeeded{"Bash", "run npm test"});
    e.extra.subject = "npm test";
    e.extra.awaits_decision = true;
    auto answer = vesh::bus::request_decision(socket, std::move(e), 120s);
    return std::pair{answer, Clock::now()};
  });
  bench::awaitOrQuit([&] { return asking.wait_for(0s) == std::future_status::ready; }, 130s, "the request's end", 10ms);
  const auto [answer, answeredAt] = asking.get();
  std::printf("%d session starts sent by %d senders in %.1f s; the allowed request: %s in %.3f s\n", flood, kSenders,
              sent, answer == vesh::Decision::allow() ? "allowed" : "no answer",
              std::chrono::duration<double>(answeredAt - asked).count());
  if (!answer) std::_Exit(0);  // the engine is far behind; its teardown would wait for it
  // The senders finish at different times, and the bound may have let the
  // last start of any one go: the allowed request, handled after every start
  // that came before it, stands for the newest.
  settle({}, 120s, "the flood's table");
  std::printf("the model showed the flood %.1f s after its start (%.1f s of CPU); %zu sessions held, %d cards\n",
              std::chrono::duration<double>(lastChange - sending).count(), lastChangeCpu - cpu,
              std::size_t(model.sessions().size()), cards.count());
  std::printf("idle CPU with %zu sessions held: %.2f%% of a core\n", std::size_t(model.sessions().size()),
              idleCpuPercent());
  return 0;
}
