// The one object through which the application drives the engine: hook
// events in, session lists and spoken lines out through the listener,
// permission answers back to the waiting hooks, and the service account.
#pragma once

#include "core/service/backend.h"
#include "core/hooks/bus.h"
#include "core/session/dispatcher.h"
#include "core/session/rules.h"
#include "engine/engine_thread.h"
#include "engine/in_order.h"
#include "engine/records.h"
#include "engine/session_snapshots.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesh {

// Implemented by the application. Called on engine threads, possibly several
// at once, never under an engine lock. Session lists and account states each
// come one call at a time and in the order they were made, so the last one
// received is the current one; a change may be delivered by a thread other
// than the one that made it.
class EngineListener {
 public:
  virtual ~EngineListener() = default;
  // Play now, then call Engine::speech_finished.
  virtual void speak(VeshUtterance utterance) = 0;
  // The whole list; records of sessions that did not change are the ones
  // the list before held.
  virtual void sessions_changed(SessionList sessions) = 0;
  virtual void account_state_changed(VeshAccountState state) = 0;
  // The sign-in session's JSON to keep, or none once signed out.
  virtual void session_changed(std::optional<std::string> session_json) = 0;
  // A line for the application's log about what the engine did on its own.
  virtual void note(std::string text) { (void)text; }
  // Memory the event socket held for a burst was let go: a moment to give it
  // back to the system.
  virtual void memory_released() {}
};

// The engine's sense of time; tests move the clock and shorten the checks.
struct EngineTiming {
  std::function<std::uint64_t()> now_ms;  // since the Unix epoch; the system clock when empty
  std::chrono::milliseconds idle_check{60'000};  // how often idle sessions are looked for
};

class Engine : public std::enable_shared_from_this<Engine> {
 public:
  static std::shared_ptr<Engine> create(std::shared_ptr<EngineListener> listener, std::string api_base_url,
                                        std::string supabase_url, std::string supabase_key);
  static std::shared_ptr<Engine> create(std::shared_ptr<EngineListener> listener, BackendConfig config,
                                        EngineTiming timing = {});
  ~Engine();

  // Starts listening for hook events; the socket path in use.
  std::expected<std::string, VeshError> start(std::optional<std::string> socket_path = std::nullopt);
  void stop();

  // Answers a waiting permission request without waiting on the engine: the
  // answer is sent, and the session updated, on the engine's thread. False
  // when no such request waits (answered already, replaced, or its hook gone).
  bool decide(std::uint64_t approval_id, VeshDecision decision);
  void set_allow_rules(std::vector<VeshAllowRule> rules);
  void set_kind_enabled(VeshSpeechKind kind, bool enabled);
  void set_muted(bool muted);
  bool is_muted();
  void set_voice(std::string voice_id);
  void set_pinned(std::optional<std::string> session_key);
  std::vector<VeshSession> sessions();
  void speech_finished();
  // A raw hook payload, as if a hook had sent it; nothing waits for a decision.
  bool inject_payload(std::string_view agent, std::string_view payload_json);

  void set_session(std::optional<std::string> session_json);
  std::expected<VeshSignIn, VeshError> start_sign_in(VeshAuthProvider provider);
  std::expected<void, VeshError> finish_sign_in(std::string_view code, std::string_view verifier);
  void sign_out();
  std::expected<VeshAccount, VeshError> fetch_account();
  std::expected<std::string, VeshError> checkout_url(std::string_view plan);
  std::expected<std::string, VeshError> portal_url();

 private:
  friend class EngineBus;
  Engine(std::shared_ptr<EngineListener> listener, BackendConfig config, EngineTiming timing);

  std::uint64_t now_ms() const;
  void handle(AgentEvent event);
  void approval(AgentEvent event, std::shared_ptr<bus::Reply> reply);
  void approval_closed(std::uint64_t id);
  void answer_ask(const std::vector<std::uint64_t>& ids);
  void deliver(std::shared_ptr<bus::Reply> reply, VeshDecision decision);
  void drop_idle();
  void speak_later(SpeechRequest request);
  void render(SpeechRequest request);
  void pump();
  void notify_sessions();
  void tell_overflow();  // the dispatcher's limit is fixed: read without its lock
  void report_account(AccountState state);

  const std::shared_ptr<EngineListener> listener_;
  const std::shared_ptr<Backend> backend_;
  const EngineTiming timing_;
  // Lists are numbered under the dispatcher lock, states when they are known.
  InOrder<SessionList> session_lists_;
  InOrder<VeshAccountState> account_states_;

  // Five locks, never two held at once (nor with a delivery's own), none
  // across the network or a callback.
  std::mutex dispatcher_mutex_;
  Dispatcher dispatcher_;
  SessionSnapshots snapshots_;  // under the dispatcher lock
  std::mutex server_mutex_;
  std::optional<bus::EventServer> server_;
  std::mutex pending_mutex_;
  std::unordered_map<std::uint64_t, std::shared_ptr<bus::Reply>> pending_;
  std::mutex rules_mutex_;
  std::vector<AllowRule> rules_;
  std::mutex voice_mutex_;
  std::optional<std::string> voice_;
  // Last, so that it stops first: answers and idle checks run here.
  std::unique_ptr<EngineThread> thread_;
};

}  // namespace vesh
