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
//    the engine's table, and the idle CPU over 10 s with that table held.
// Targets: the cost of an event and of idling does not grow with the
// sessions held; the allowed request is answered within a second.
#include "app/model/app_model.h"
#include "app/notch/session_cards.h"
#include "bench/cpu_share.h"

#include "core/hooks/bus.h"
#include "engine/engine.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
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

template <class F>
bool waitFor(F&& done, std::chrono::seconds limit = 120s) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double idleCpuPercent() {
  const double cpu = cpuSeconds();
  const auto t = Clock::now();
  QEventLoop loop;
  QTimer::singleShot(10s, &loop, &QEventLoop::quit);
  loop.exec();
  return 100 * (cpuSeconds() - cpu) / since(t);
}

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
  QObject::connect(&model, &vesh::app::AppModel::sessionsChanged, [&] { ++changes; });
  const std::string cwd = dir.path().toStdString();
  const auto shows = [&](const std::string& session) {
    const QString key = QStringLiteral("claude-code:") + QString::fromStdString(session);
    return std::ranges::any_of(model.sessions(), [&](const vesh::app::Session& s) { return s.key == key; });
  };
  // The model shows the engine's table as it is now.
  const auto settled = [&] { return std::size_t(model.sessions().size()) == model.engine()->sessions().size(); };

  // Per event: a tool start of a held session, until the model shows a change.
  const auto perEvent = [&](const std::string& prefix, int held) {
    const double cpu = cpuSeconds();
    for (int i = 0; i < events; ++i) {
      const int before = changes;
      send(socket, tool(prefix + std::to_string(i % held), cwd, i));
      waitFor([&] { return changes > before; });
    }
    return (cpuSeconds() - cpu) * 1000 / events;
  };

  for (int s = 0; s < kFew; ++s) send(socket, started("few-" + std::to_string(s), cwd));
  if (!waitFor([&] { return shows("few-" + std::to_string(kFew - 1)) && settled(); })) return 1;
  const double few = perEvent("few-", kFew);

  for (int s = 0; s < kMany - kFew; ++s) send(socket, started("many-" + std::to_string(s), cwd));
  if (!waitFor([&] { return shows("many-" + std::to_string(kMany - kFew - 1)) && settled(); }, 600s)) {
    std::printf("%d sessions did not settle within 600 s\n", kMany);
    return 1;
  }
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
  waitFor([&] { return running == 0; }, 600s);
  for (auto& s : senders) s.join();
  const double sent = since(sending);

  const auto asked = Clock::now();
  auto asking = std::async(std::launch::async, [&] {
    auto e = event("ruled", cwd, vesh::EventKind::ApprovalNeeded{"Bash", "run npm test"});
    e.extra.subject = "npm test";
    e.extra.awaits_decision = true;
    return vesh::bus::request_decision(socket, std::move(e), 120s);
  });
  waitFor([&] { return asking.wait_for(0s) == std::future_status::ready; }, 130s);
  const double roundTrip = since(asked);
  const auto answer = asking.get();
  std::printf("%d session starts sent by %d senders in %.1f s; the allowed request: %s in %.3f s\n", flood, kSenders,
              sent, answer == vesh::Decision::allow() ? "allowed" : "no answer", roundTrip);
  if (!answer) std::_Exit(0);  // the engine is far behind; its teardown would wait for it
  if (!waitFor([&] { return shows("flood-" + std::to_string(flood - 1)) && settled(); }, 120s)) {
    std::printf("the model did not show the flood within %.0f s of its start (%.1f s of CPU)\n", since(sending),
                cpuSeconds() - cpu);
    std::_Exit(0);  // the engine is still behind; its teardown would wait for it
  }
  std::printf("the model showed the flood %.1f s after its start (%.1f s of CPU); %zu sessions held, %d cards\n",
              since(sending), cpuSeconds() - cpu, std::size_t(model.sessions().size()), cards.count());
  std::printf("idle CPU with %zu sessions held: %.2f%% of a core\n", std::size_t(model.sessions().size()),
              idleCpuPercent());
  return 0;
}
