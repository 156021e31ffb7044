// The engine under load, with the application model on the main thread as the
// application runs it (muted, 50 live sessions, events through the real socket
// handler):
//   ./bench/engine_load_bench [events]
// 1. One event's CPU, for the whole process (engine threads, the listener's
//    conversion and the model's update): with nothing large held, then with
//    five permission requests of 1 MB commands waiting on real connections.
//    Target: the second within 2x of the first.
// 2. Answer latency under load: senders keep 150 events a second coming over
//    the socket while the five 1 MB requests wait; the main thread answers a
//    fresh request the way the hot key does (AppModel::decide on the card's
//    session) and the time until the waiting requester holds its answer is
//    taken, with how long the main thread spent inside decide.
//    Target: under 250 ms at the median.
// Every wait sleeps in the event loop, so the CPU figures are the work's.
#include "app/model/app_model.h"
#include "bench/cpu_share.h"

#include "core/hooks/bus.h"
#include "engine/engine.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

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

constexpr int kSessions = 50;
constexpr int kHeld = 5;

using bench::cpuSeconds;

std::string toolEvent(const QString& cwd, int session, int n) {
  const QJsonObject p{{"hook_event_name", "PreToolUse"},
                      {"session_id", QStringLiteral("load-%1").arg(session)},
                      {"cwd", cwd},
                      {"tool_name", "Bash"},
                      {"tool_input", QJsonObject{{"command", QStringLiteral("make step-%1").arg(n)}}}};
  return QJsonDocument(p).toJson(QJsonDocument::Compact).toStdString();
}

vesh::AgentEvent request(const std::string& session, const std::string& cwd, std::string command) {
  vesh::AgentEvent e;
  e.agent = vesh::Agent::ClaudeCode;
  e.session_id = session;
  e.cwd = cwd;
  e.location.project = "bench";
  e.kind = vesh::EventKind::ApprovalNeeded{"Bash", "run a command"};
  e.extra.subject = std::move(command);
  e.extra.awaits_decision = true;
  return e;
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir;
  qputenv("HOME", dir.path().toUtf8());
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int events = argc > 1 ? std::max(50, std::atoi(argv[1])) : 1000;

  vesh::app::Preferences preferences(
      std::make_unique<QSettings>(dir.filePath(QStringLiteral("bench.conf")), QSettings::IniFormat));
  preferences.setMuted(true);
  vesh::app::AppModel model(preferences, false);
  const std::filesystem::path socket = dir.filePath(QStringLiteral("events.sock")).toStdString();
  if (!model.engine()->start(socket.string())) {
    std::fprintf(stderr, "the engine could not listen\n");
    return 1;
  }
  int changes = 0;
  QObject::connect(&model, &vesh::app::AppModel::sessionsChanged, [&] { ++changes; });
  const std::string cwd = dir.path().toStdString();
  const auto await = [](auto done, const char* what) { bench::awaitOrQuit(done, 60s, what); };

  for (int s = 0; s < kSessions; ++s) model.engine()->inject_payload("claude-code", toolEvent(dir.path(), s, 0));
  await([&] { return model.sessions().size() == kSessions; }, "the sessions");

  // Per event: inject one tool event and wait until the model shows it.
  const auto perEvent = [&] {
    int n = 0;
    for (; n < 50; ++n) {  // warm-up
      const int before = changes;
      model.engine()->inject_payload("claude-code", toolEvent(dir.path(), n % kSessions, n + 1));
      await([&] { return changes > before; }, "a tool event's list");
    }
    const double cpu = cpuSeconds();
    for (int i = 0; i < events; ++i, ++n) {
      const int before = changes;
      model.engine()->inject_payload("claude-code", toolEvent(dir.path(), n % kSessions, n + 1));
      await([&] { return changes > before; }, "a tool event's list");
    }
    return (cpuSeconds() - cpu) * 1000 / events;
  };

  const double bare = perEvent();

  std::vector<std::future<std::optional<vesh::Decision>>> held;
  for (int i = 0; i < kHeld; ++i)
    held.push_back(std::async(std::launch::async, [&, i] {
      std::string command = "echo " + std::string(1 << 20, char('a' + i));
      return vesh::bus::request_decision(socket, request("load-" + std::to_string(i), cwd, std::move(command)), 600s);
    }));
  const auto pendingCount = [&] {
    return std::ranges::count_if(model.sessions(), [](const vesh::app::Session& s) { return s.pending.has_value(); });
  };
  await([&] { return pendingCount() == kHeld; }, "the held requests");
  const double loaded = perEvent();
  std::printf("one event's CPU, %d sessions, muted: %.3f ms with nothing held, %.3f ms with %d pending 1 MB commands"
              " (%.2fx)\n",
              kSessions, bare, loaded, kHeld, loaded / bare);

  // Senders at 150 events a second in all, over the real socket.
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t)
    senders.emplace_back([&, t] {
      auto next = Clock::now();
      for (int n = 0; !stop; ++n) {
        const int session = kHeld + (n * 3 + t) % (kSessions - kHeld);
        auto e = vesh::AgentEvent::from_hook_payload(vesh::Agent::ClaudeCode,
                                                     *vesh::json::parse(toolEvent(dir.path(), session, n)));
        (void)vesh::bus::send_event(socket, *e);
        next += 20ms;  // 50 a second each
        std::this_thread::sleep_until(next);
      }
    });

  std::vector<double> answered, inside;
  for (int round = 0; round < 40; ++round) {
    const std::string session = "key-" + std::to_string(round);
    auto asking = std::async(std::launch::async, [&] {
      auto answer = vesh::bus::request_decision(socket, request(session, cwd, "make deploy"), 600s);
      return std::pair{answer, Clock::now()};
    });
    const QString key = QStringLiteral("claude-code:%1").arg(QString::fromStdString(session));
    std::optional<vesh::app::Session> card;
    await(
        [&] {
          for (const auto& s : model.sessions())
            if (s.key == key && s.pending) card = s;
          return card.has_value();
        },
        "a round's request");
    const auto pressed = Clock::now();
    model.decide(*card, vesh::app::AppModel::ApprovalChoice::Allow);
    const auto back = Clock::now();
    // The requester notes its own time; the loop is woken to see it done.
    bench::awaitOrQuit([&] { return asking.wait_for(0s) == std::future_status::ready; }, 60s, "a round's answer", 2ms);
    const auto [answer, at] = asking.get();
    if (answer != vesh::Decision::allow()) {
      std::fprintf(stderr, "round %d: the requester was not allowed\n", round);
      return 1;
    }
    answered.push_back(std::chrono::duration<double, std::milli>(at - pressed).count());
    inside.push_back(std::chrono::duration<double, std::milli>(back - pressed).count());
    bench::spin(50);
  }
  stop = true;
  for (auto& t : senders) t.join();
  std::printf("answer to the waiting requester at 150 events/s with %d 1 MB commands held (40 rounds): median %.2f ms,"
              " max %.2f ms; main thread inside decide: median %.3f ms, max %.3f ms\n",
              kHeld, median(answered), *std::ranges::max_element(answered), median(inside),
              *std::ranges::max_element(inside));

  for (const auto& s : model.sessions())
    if (s.pending) model.decide(s, vesh::app::AppModel::ApprovalChoice::Deny);
  for (auto& h : held) h.wait();
  return 0;
}
