/*
 * Ties the event socket, a dispatcher that tracks agent sessions and queues speech, the approval
 * replies held for the UI, and a backend that renders speech and manages the account. Events reach
 * the engine through EngineBus and are folded into the dispatcher under dispatcher_mutex_. Lists
 * and the request ids the dispatcher let go are taken out under that lock, and the listener is
 * called and replies are sent after it is released. An approval's reply waits in pending_ by
 * request id, and whoever removes it from there sends the one answer. Speech renders on detached
 * threads and plays through pump.
 */
#include "engine/engine.h"

#include "core/hooks/socket_problem.h"
#include "core/util/text.h"
#include "core/usage/usage.h"

#include <thread>

namespace vesh {

// Hands what arrives on the event socket to the engine, if it still exists.
class EngineBus : public bus::BusHandler {
 public:
  // A weak pointer, so the handler held by the server does not keep the engine alive; once the
  // engine is gone every callback does nothing.
  explicit EngineBus(std::weak_ptr<Engine> engine) : engine_(std::move(engine)) {}

  void event(AgentEvent e) override {
    if (auto engine = engine_.lock()) engine->handle(std::move(e));
  }
  void approval(AgentEvent e, std::shared_ptr<bus::Reply> reply) override {
    if (auto engine = engine_.lock()) engine->approval(std::move(e), std::move(reply));
  }
  void approval_closed(std::uint64_t id) override {
    if (auto engine = engine_.lock()) engine->approval_closed(id);
  }
  void released() override {
    if (auto engine = engine_.lock()) engine->listener_->memory_released();
  }

 private:
  std::weak_ptr<Engine> engine_;
};

Engine::Engine(std::shared_ptr<EngineListener> listener, BackendConfig config, EngineTiming timing)
    : listener_(std::move(listener)),
      backend_(std::make_shared<Backend>(std::move(config))),
      timing_(std::move(timing)),
      session_lists_([this](SessionList sessions) { listener_->sessions_changed(std::move(sessions)); }),
      account_states_([this](VeshAccountState state) { listener_->account_state_changed(std::move(state)); }) {}

Engine::~Engine() = default;

std::shared_ptr<Engine> Engine::create(std::shared_ptr<EngineListener> listener, std::string api_base_url,
                                       std::string supabase_url, std::string supabase_key) {
  BackendConfig config;
  config.api_base_url = std::move(api_base_url);
  config.auth_base_url = std::move(supabase_url);
  config.auth_key = std::move(supabase_key);
  return create(std::move(listener), std::move(config));
}

std::shared_ptr<Engine> Engine::create(std::shared_ptr<EngineListener> listener, BackendConfig config,
                                       EngineTiming timing) {
  std::shared_ptr<Engine> engine(new Engine(std::move(listener), std::move(config), std::move(timing)));
  // The backend callback and the timer capture weak pointers, so neither keeps the listener or the
  // engine alive.
  std::weak_ptr<EngineListener> weak_listener = engine->listener_;
  engine->backend_->on_session_changed([weak_listener](std::optional<std::string> json) {
    if (auto l = weak_listener.lock()) l->session_changed(std::move(json));
  });
  engine->thread_ = std::make_unique<EngineThread>(engine->timing_.idle_check, [weak = engine->weak_from_this()] {
    if (auto e = weak.lock()) e->drop_idle();
  });
  return engine;
}

std::uint64_t Engine::now_ms() const {
  if (timing_.now_ms) return timing_.now_ms();
  // timing_.now_ms, when set, replaces this clock for every time the engine hands the dispatcher.
  return static_cast<std::uint64_t>(usage::now_ms());  // never before the epoch
}

std::expected<std::string, VeshError> Engine::start(std::optional<std::string> socket_path) {
  std::filesystem::path path = socket_path ? std::filesystem::path(*socket_path) : bus::default_socket_path();
  {
    // A second start on the same path replaces the first; stop it before binding.
    std::optional<bus::EventServer> old;
    std::lock_guard lock(server_mutex_);
    // Only a server on the same path is stopped before binding. `old` is declared before the lock,
    // so it is destroyed after the lock is released. If the start below then fails, no server is
    // left running.
    if (server_ && server_->path() == path) old.swap(server_);
  }
  auto server = bus::EventServer::start_with(path, std::make_shared<EngineBus>(weak_from_this()));
  if (!server) return std::unexpected(VeshError::io(bus::describe_start_failure(path, server.error())));
  std::optional<bus::EventServer> replaced;
  {
    std::lock_guard lock(server_mutex_);
    // A server on another path keeps running until the new one is in place; `replaced` is
    // destroyed after the lock is released, on return.
    replaced.swap(server_);
    server_.emplace(std::move(*server));
  }
  return path.string();
}

void Engine::stop() {
  std::optional<bus::EventServer> server;
  {
    std::lock_guard lock(server_mutex_);
    // The old server is destroyed outside the lock when `server` leaves scope.
    server.swap(server_);
  }
}

void Engine::handle(AgentEvent event) {
  std::optional<SpeechRequest> request;
  SessionList sessions;
  std::vector<std::uint64_t> unanswered;
  std::uint64_t number;
  bool overflow;
  {
    std::lock_guard lock(dispatcher_mutex_);
    // The ingest, the taken ids and the session snapshot all come from one lock hold, so the list
    // matches the state just ingested and number goes with it.
    request = dispatcher_.ingest(std::move(event), now_ms());
    unanswered = dispatcher_.take_unanswered();
    overflow = dispatcher_.take_overflow();
    sessions = snapshots_.list(dispatcher_);
    number = session_lists_.number();
  }
  answer_ask(unanswered);
  if (overflow) tell_overflow();
  session_lists_.post(number, std::move(sessions));
  // Rendering may take long, so it runs on its own thread.
  if (request) speak_later(std::move(*request));
}

void Engine::approval(AgentEvent event, std::shared_ptr<bus::Reply> reply) {
  const auto* needed = event.kind.get<EventKind::ApprovalNeeded>();
  if (!needed) {
    // An event that is not ApprovalNeeded is handled like any other event.
    handle(std::move(event));
    return;  // the reply goes unanswered, which ends the hook's wait
  }
  bool allowed;
  {
    std::lock_guard lock(rules_mutex_);
    // A matching rule answers allow at once, and the dispatcher never sees the request.
    allowed = rules::any_matches(rules_, needed->tool, event.extra.subject, event.cwd, event.extra.paths);
  }
  if (allowed) {
    reply->send(Decision::allow());
    return;
  }
  const std::uint64_t id = reply->request_id();
  const std::uint64_t now = now_ms();
  // The subject is the request's alone from here (the session table keeps no
  // other copy of it), and it may be megabytes: moved, not copied.
  PendingApproval pending{id, needed->tool, std::move(event.extra.subject), needed->action, now, event.extra.paths};
  const std::string key = Dispatcher::session_key(event.agent, event.session_id);
  {
    std::shared_ptr<bus::Reply> previous;
    std::lock_guard lock(pending_mutex_);
    // A second request with the same id replaces the stored reply; `previous` is released after
    // the lock is released.
    auto& slot = pending_[id];
    previous.swap(slot);
    slot = std::move(reply);
  }
  std::optional<SpeechRequest> request;
  std::vector<std::uint64_t> unanswered;
  bool ended;
  bool overflow;
  {
    // Whether the session's end came first is decided here, under the same
    // lock the end was handled under.
    std::lock_guard lock(dispatcher_mutex_);
    // A session that has already ended does not ingest the event, and its request is answered ask
    // below.
    ended = dispatcher_.ended(key, now);
    if (!ended) {
      request = dispatcher_.ingest(std::move(event), now);
      // A session shows one request: the one this replaces goes unanswered.
      dispatcher_.set_pending(key, std::move(pending));
    }
    unanswered = dispatcher_.take_unanswered();
    overflow = dispatcher_.take_overflow();
  }
  if (overflow) tell_overflow();
  if (ended) {
    // Its agent asks in its own way; nothing is shown for a session gone.
    answer_ask({id});
    return;
  }
  answer_ask(unanswered);
  // The session list is snapshotted afresh under its own lock rather than in the block above.
  notify_sessions();
  if (request) speak_later(std::move(*request));
}

// Requests the session table let go of can no longer be answered from here:
// their agents are told at once to ask in their own way, rather than left
// waiting out the hook's time-out. Taking the reply out of `pending_` makes
// this the only answer, whatever else races for it.
void Engine::answer_ask(const std::vector<std::uint64_t>& ids) {
  for (std::uint64_t id : ids) {
    std::shared_ptr<bus::Reply> reply;
    {
      std::lock_guard lock(pending_mutex_);
      if (auto it = pending_.find(id); it != pending_.end()) {
        reply = std::move(it->second);
        pending_.erase(it);
      }
    }
    if (reply) reply->send(Decision::ask());
  }
}

void Engine::approval_closed(std::uint64_t id) {
  {
    std::lock_guard lock(pending_mutex_);
    // A reply already taken out means decide or answer_ask handled it, so the dispatcher is left
    // alone.
    if (pending_.erase(id) == 0) return;  // answered already
  }
  bool found;
  bool overflow;
  {
    std::lock_guard lock(dispatcher_mutex_);
    // found is false when the session no longer shows this request; the list is then not re-sent.
    found = dispatcher_.drop_pending(id);
    overflow = dispatcher_.take_overflow();
  }
  if (overflow) tell_overflow();
  if (found) notify_sessions();
}

// Called on the UI thread: takes only the pending map's short lock. Taking
// the reply out makes this the request's only answer.
bool Engine::decide(std::uint64_t approval_id, VeshDecision decision) {
  std::shared_ptr<bus::Reply> reply;
  {
    std::lock_guard lock(pending_mutex_);
    if (auto it = pending_.find(approval_id); it != pending_.end()) {
      reply = std::move(it->second);
      pending_.erase(it);
    }
  }
  if (!reply) return false;
  // The send and the dispatcher update run on thread_, so the UI thread never waits for the socket
  // write or the dispatcher lock.
  thread_->post([weak = weak_from_this(), reply = std::move(reply), decision]() mutable {
    // An engine already on its way out still owes the hook this answer.
    if (auto engine = weak.lock()) engine->deliver(std::move(reply), decision);
    else reply->send(to_decision(decision));
  });
  return true;
}

void Engine::deliver(std::shared_ptr<bus::Reply> reply, VeshDecision decision) {
  const std::uint64_t id = reply->request_id();
  // delivered is false when the answer could not be written, and then the request is only dropped
  // below; clear_pending gets false as its second argument for Ask.
  const bool delivered = reply->send(to_decision(decision));
  bool found;
  bool overflow;
  {
    std::lock_guard lock(dispatcher_mutex_);
    // Only an answer the hook received puts the session back to work; when it
    // could not be written the hook is gone, and so is anything said about it.
    found = delivered ? dispatcher_.clear_pending(id, decision != VeshDecision::Ask, now_ms())
                      : dispatcher_.drop_pending(id);
    overflow = dispatcher_.take_overflow();
  }
  if (overflow) tell_overflow();
  if (found) notify_sessions();
}

// Idle sessions leave on this timer, whatever becomes of spoken lines.
void Engine::drop_idle() {
  bool dropped;
  std::vector<std::uint64_t> unanswered;
  {
    std::lock_guard lock(dispatcher_mutex_);
    // The same timer sends ask to any requests held by the sessions that were dropped.
    dropped = dispatcher_.drop_idle(now_ms());
    unanswered = dispatcher_.take_unanswered();
  }
  answer_ask(unanswered);
  if (dropped) notify_sessions();
}

void Engine::speak_later(SpeechRequest request) {
  // std::thread throws system_error when no thread can be started.
  try {
    // The thread holds only a weak pointer; if the engine is gone by the time it runs, the request
    // is dropped.
    std::thread([weak = weak_from_this(), request = std::move(request)]() mutable {
      if (auto engine = weak.lock()) engine->render(std::move(request));
    }).detach();
  } catch (const std::system_error&) {
    // No thread for it: this line is lost, nothing else is.
  }
}

void Engine::render(SpeechRequest request) {
  {
    std::lock_guard lock(voice_mutex_);
    // The voice is read when rendering starts, so a set_voice made after the event still applies.
    request.voice = voice_;
  }
  auto rendered = backend_->render(request);
  if (!rendered) {
    // A failed render produces no line, only an account state.
    report_account(backend::account_state(rendered.error()));
    return;
  }
  if (rendered->credits) report_account(backend::account_state(*rendered->credits));
  ReadySpeech line{request.session_key,    std::move(rendered->text), std::move(rendered->audio), request.id,
                   request.generation, request.kind,              request.priority};
  {
    std::lock_guard lock(dispatcher_mutex_);
    dispatcher_.enqueue(std::move(line), now_ms());
  }
  // pump asks the dispatcher for its next line, which need not be the one just queued.
  pump();
}

void Engine::pump() {
  std::optional<Queued> line;
  std::vector<std::uint64_t> unanswered;
  bool dropped;
  {
    std::lock_guard lock(dispatcher_mutex_);
    const std::size_t before = dispatcher_.size();
    line = dispatcher_.next(now_ms());
    // A smaller size after next is taken as idle sessions having been evicted.
    dropped = dispatcher_.size() < before;  // idle sessions evicted
    unanswered = dispatcher_.take_unanswered();
  }
  answer_ask(unanswered);
  if (dropped) notify_sessions();
  // speak runs outside the lock, so the listener may call back into the engine.
  if (line) listener_->speak(to_vesh(std::move(*line)));
}

void Engine::notify_sessions() {
  SessionList sessions;
  std::uint64_t number;
  {
    std::lock_guard lock(dispatcher_mutex_);
    sessions = snapshots_.list(dispatcher_);
    number = session_lists_.number();
  }
  session_lists_.post(number, std::move(sessions));
}

void Engine::tell_overflow() {
  listener_->note("more than " + std::to_string(dispatcher_.limit()) +
                  " sessions at once: the ones idle longest, with no request waiting, leave to make room");
}

void Engine::report_account(AccountState state) { account_states_.post(account_states_.number(), std::move(state)); }

void Engine::set_allow_rules(std::vector<VeshAllowRule> rules) {
  std::lock_guard lock(rules_mutex_);
  rules_ = std::move(rules);
}

void Engine::set_kind_enabled(VeshSpeechKind kind, bool enabled) {
  std::lock_guard lock(dispatcher_mutex_);
  dispatcher_.set_kind_enabled(kind, enabled);
}

void Engine::set_muted(bool muted) {
  std::lock_guard lock(dispatcher_mutex_);
  dispatcher_.set_muted(muted);
}

bool Engine::is_muted() {
  std::lock_guard lock(dispatcher_mutex_);
  return dispatcher_.muted();
}

void Engine::set_voice(std::string voice_id) {
  std::lock_guard lock(voice_mutex_);
  // A blank id, such as "  ", clears the voice, so request.voice is left empty.
  if (text::is_blank(voice_id)) voice_.reset();
  else voice_ = std::move(voice_id);
}

void Engine::set_pinned(std::optional<std::string> session_key) {
  {
    std::lock_guard lock(dispatcher_mutex_);
    dispatcher_.set_pinned(session_key);
  }
  notify_sessions();
}

std::vector<VeshSession> Engine::sessions() {
  SessionList list;
  {
    std::lock_guard lock(dispatcher_mutex_);
    list = snapshots_.list(dispatcher_);
  }
  std::vector<VeshSession> out;
  out.reserve(list.size());
  // Each shared session is copied out, so callers get plain values.
  for (const auto& s : list) out.push_back(*s);
  return out;
}

void Engine::speech_finished() {
  {
    std::lock_guard lock(dispatcher_mutex_);
    dispatcher_.speech_finished();
  }
  pump();
}

bool Engine::inject_payload(std::string_view agent, std::string_view payload_json) {
  std::optional<Agent> which;
  // "claude" and "claude-code" both mean ClaudeCode; any other name returns false.
  if (agent == "codex") which = Agent::Codex;
  else if (agent == "claude" || agent == "claude-code") which = Agent::ClaudeCode;
  if (!which) return false;
  auto payload = json::parse(payload_json);
  if (!payload) return false;
  // Follows the socket path: parse, convert to an event, handle; any failed step returns false.
  auto event = AgentEvent::from_hook_payload(*which, *payload);
  if (!event) return false;
  handle(std::move(*event));
  return true;
}

void Engine::set_session(std::optional<std::string> session_json) {
  if (session_json) backend_->set_session(std::string_view(*session_json));
  else backend_->set_session(std::nullopt);
}

std::expected<VeshSignIn, VeshError> Engine::start_sign_in(VeshAuthProvider) {
  // The provider argument is not used; sign-in always starts with "google".
  auto sign_in = backend_->start_sign_in("google");
  if (!sign_in) return std::unexpected(VeshError::io(sign_in.error()));
  return *sign_in;
}

std::expected<void, VeshError> Engine::finish_sign_in(std::string_view code, std::string_view verifier) {
  auto done = backend_->finish_sign_in(code, verifier);
  if (!done) return std::unexpected(VeshError::from(done.error()));
  return {};
}

void Engine::sign_out() {
  backend_->sign_out();
  // Signed out is reported right after the backend call, with no fetch.
  report_account(AccountState{AccountState::SignedOut{}});
}

std::expected<VeshAccount, VeshError> Engine::fetch_account() {
  auto account = backend_->account();
  if (!account) {
    // The account result is posted as an account state on failure as well as on success.
    report_account(backend::account_state(account.error()));
    return std::unexpected(VeshError::from(account.error()));
  }
  report_account(backend::account_state(*account));
  return *account;
}

std::expected<std::string, VeshError> Engine::checkout_url(std::string_view plan) {
  auto url = backend_->checkout_url(plan);
  if (!url) return std::unexpected(VeshError::from(url.error()));
  return *url;
}

std::expected<std::string, VeshError> Engine::portal_url() {
  auto url = backend_->portal_url();
  if (!url) return std::unexpected(VeshError::from(url.error()));
  return *url;
}

}  // namespace vesh
