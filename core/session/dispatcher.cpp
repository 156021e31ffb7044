/*
 * Keeps a table of agent sessions keyed by agent and session id, folds each event into it, and
 * returns a speech request when the event calls for one. Rendered lines come back through enqueue
 * and leave one at a time through next. Two indexes must stay in step with sessions_: by_age_
 * (last event time, key) and requests_ (request id to key), kept so by set_last_event, set_request
 * and erase. A session's generation rises with each spoken event and each settled request, and
 * enqueue refuses an approval line rendered for an older one. make_room bounds the table by
 * session_limit but never evicts a session whose request still waits.
 */
#include "core/session/dispatcher.h"

#include "core/util/text.h"

#include <algorithm>
#include <ranges>

namespace vesh {

namespace {

// Clamps to zero when `then` lies after `now`, so a backward clock step cannot wrap into a huge
// age that drops everything: now 100, then 150 gives 0.
std::uint64_t age(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

// The fallback after the switch covers a value outside the enum.
SessionStatus status_for(Priority p) {
  switch (p) {
    case Priority::High: return SessionStatus::NeedsYou;
    case Priority::Normal: return SessionStatus::Failed;
    case Priority::Low: return SessionStatus::Done;
  }
  return SessionStatus::Done;
}

}  // namespace

// The same session id under two agents gives two different keys.
std::string Dispatcher::session_key(Agent agent, std::string_view session_id) {
  return std::string(wire_name(agent)) + ":" + std::string(session_id);
}

std::optional<SpeechRequest> Dispatcher::ingest(AgentEvent event, std::uint64_t now) {
  const std::string key = session_key(event.agent, event.session_id);
  // Ending releases any waiting request into unanswered_ (erase calls let_go), drops the session's
  // queued lines, and remembers the end so that late events are ignored.
  if (event.kind.get<EventKind::SessionEnded>()) {
    if (auto it = sessions_.find(key); it != sessions_.end()) erase(it);
    std::erase_if(queue_, [&](const Queued& q) { return q.session_key == key; });
    remember_end(key, now);
    return std::nullopt;
  }
  // A start clears the remembered end (a resumed session). Any other event of a lately ended
  // session stops here, before try_emplace could recreate it.
  if (event.kind.get<EventKind::SessionStarted>()) ended_.erase(key);
  else if (ended(key, now)) return std::nullopt;

  auto [it, created] = sessions_.try_emplace(key);
  SessionInfo& s = it->second;
  if (created) {
    s.key = key;
    s.agent = event.agent;
    s.name = event.location.display_name();
    s.cwd = event.cwd;
    s.session_id = event.session_id;
  }
  touch(s);
  set_last_event(s, now);
  // Runs after set_last_event so the newcomer is already in by_age_. Passing its key keeps it from
  // being evicted, even though no session is newer.
  if (created) make_room(key);
  if (!event.cwd.empty()) {
    s.cwd = event.cwd;
    s.name = event.location.display_name();
  }
  if (!event.extra.transcript_path.empty()) s.transcript_path = event.extra.transcript_path;

  if (auto* tool = event.kind.get<EventKind::ToolStarted>()) {
    if (!transcript::apply_task_tool(s.todos, tool->tool, tool->input))
      s.activity = Activity{tool->tool, transcript::tool_line(tool->tool, &tool->input), now};
    if (!s.pending) s.status = SessionStatus::Working;
    return std::nullopt;
  }

  // Raised before drop_approval_lines, so an approval line still rendering for the older
  // generation is refused later by enqueue.
  ++s.generation;
  if (auto update = speech::display_update(event)) s.last_update = std::move(*update);

  // Read before let_go, so the check below can tell that this event ended a request.
  const bool had_request = static_cast<bool>(s.pending);
  if (event.kind.get<EventKind::PromptSubmitted>()) {
    auto prompt = text::trim(event.extra.prompt);
    if (!prompt.empty()) s.last_prompt = prompt;
    s.last_message.clear();
    s.activity.reset();
    let_go(s);
  } else if (auto* finished = event.kind.get<EventKind::Finished>()) {
    s.last_message = text::trim(finished->message);
    s.activity.reset();
    let_go(s);
  } else if (event.kind.get<EventKind::QuestionAsked>() || event.kind.get<EventKind::StoppedWithError>()) {
    s.activity.reset();
    let_go(s);
  }

  auto request = speech::speech_for(event);
  s.status = request ? status_for(request->priority) : SessionStatus::Working;
  const std::uint64_t generation = s.generation;
  drop_approval_lines(key);
  // The ended request may have held the table over its bound. make_room without an arrival key may
  // then evict this very session.
  if (had_request && !s.pending) {
    make_room();
    if (!sessions_.contains(key)) return std::nullopt;  // it was the one idle longest
  }

  // State is updated even when muted or the kind is disabled; only the speech is withheld. Ids are
  // taken only for requests actually returned.
  if (muted_ || !request || std::ranges::find(disabled_kinds_, request->kind) != disabled_kinds_.end())
    return std::nullopt;
  request->id = next_id_++;
  request->session_key = key;
  request->generation = generation;
  return request;
}

// Re-marking the same id reports no replacement. An unknown key records nothing and returns
// nullopt.
std::optional<std::uint64_t> Dispatcher::set_pending(const std::string& key, PendingApproval pending) {
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return std::nullopt;
  std::optional<std::uint64_t> replaced;
  if (it->second.pending && it->second.pending->id != pending.id) {
    replaced = it->second.pending->id;
    unanswered_.push_back(*replaced);
  }
  set_request(it->second, std::move(pending));
  it->second.status = SessionStatus::NeedsYou;
  touch(it->second);
  return replaced;
}

// Null when the id is unknown or its session has since been erased.
SessionInfo* Dispatcher::find_pending(std::uint64_t request_id) {
  auto at = requests_.find(request_id);
  if (at == requests_.end()) return nullptr;
  auto it = sessions_.find(at->second);
  return it == sessions_.end() ? nullptr : &it->second;
}

const SessionInfo* Dispatcher::find(const std::string& key) const {
  auto it = sessions_.find(key);
  return it == sessions_.end() ? nullptr : &it->second;
}

// The old id leaves requests_ first, so a replaced request can no longer be found by id.
void Dispatcher::set_request(SessionInfo& s, std::optional<PendingApproval> pending) {
  if (s.pending) requests_.erase(s.pending->id);
  if (pending) {
    requests_[pending->id] = s.key;
    s.pending = std::move(*pending);
  } else {
    s.pending.reset();
  }
}

// revisions_ is shared by all sessions, so a revision is never reused by another session.
void Dispatcher::touch(SessionInfo& s) {
  s.revision = ++revisions_;
  changed_.insert(s.key);
}

// The old entry must be erased by its old timestamp before it changes, or a stale pair would stay
// in by_age_.
void Dispatcher::set_last_event(SessionInfo& s, std::uint64_t at) {
  by_age_.erase({s.last_event_ms, s.key});
  s.last_event_ms = at;
  by_age_.emplace(at, s.key);
}

void Dispatcher::erase(std::unordered_map<std::string, SessionInfo>::iterator it) {
  let_go(it->second);
  by_age_.erase({it->second.last_event_ms, it->first});
  changed_.insert(it->first);
  sessions_.erase(it);
  // Reset only below the bound, so the next overflow is noted again.
  if (sessions_.size() < config_.session_limit) overflowing_ = false;
}

// Past the bound, the sessions idle longest that no request waits on leave
// (never one that just arrived) until the table is back to it. When every
// other one waits, the table stays over until requests end: each request's
// end comes back here.
void Dispatcher::make_room(std::string_view arrived) {
  // by_age_ is walked oldest first, stopping once the table is back to its bound.
  for (auto at = by_age_.begin(); sessions_.size() > config_.session_limit && at != by_age_.end();) {
    auto it = sessions_.find(at->second);
    ++at;  // erasing the session takes its entry out of by_age_
    if (it == sessions_.end() || it->second.pending || it->first == arrived) continue;
    erase(it);  // its queued line still plays, as an idle session's does
    // Noted only on entering overflow. With a limit of 512, a 513th session evicts one and leaves
    // 512, which is not below the bound, so overflowing_ stays true and further arrivals add no
    // note until some erase brings the size under 512.
    if (!std::exchange(overflowing_, true)) overflow_note_ = true;
  }
}

std::vector<std::string> Dispatcher::take_changed() {
  std::vector<std::string> out(changed_.begin(), changed_.end());
  changed_.clear();
  return out;
}

bool Dispatcher::clear_pending(std::uint64_t request_id, bool decided, std::uint64_t now) {
  SessionInfo* s = find_pending(request_id);
  if (!s) return false;
  set_request(*s, std::nullopt);
  touch(*s);
  // A decision returns the session to Working and raises the generation. An answer of ask leaves
  // the status as it was.
  if (decided) {
    s->status = SessionStatus::Working;
    s->last_update = "Working\u2026";
    set_last_event(*s, now);
    ++s->generation;
    drop_approval_lines(s->key);
  }
  make_room();
  return true;
}

bool Dispatcher::drop_pending(std::uint64_t request_id) {
  SessionInfo* s = find_pending(request_id);
  if (!s) return false;
  set_request(*s, std::nullopt);
  touch(*s);
  // A line still rendering was made for the old generation: enqueue drops it.
  ++s->generation;
  drop_approval_lines(s->key);
  make_room();
  return true;
}

void Dispatcher::let_go(SessionInfo& s) {
  if (s.pending) unanswered_.push_back(s.pending->id);
  set_request(s, std::nullopt);
}

void Dispatcher::drop_approval_lines(const std::string& key) {
  std::erase_if(queue_, [&](const Queued& q) { return q.session_key == key && q.kind == SpeechKind::Approval; });
}

// Lines for unknown sessions are discarded. A new line replaces the session's queued lines whose
// priority is equal or lower; a queued line of higher priority stays alongside it.
void Dispatcher::enqueue(ReadySpeech line, std::uint64_t now) {
  if (muted_) return;
  auto it = sessions_.find(line.session_key);
  if (it == sessions_.end()) return;
  if (line.kind == SpeechKind::Approval && it->second.generation != line.generation) return;
  std::erase_if(queue_, [&](const Queued& q) { return q.session_key == line.session_key && q.priority <= line.priority; });
  Queued q;
  static_cast<ReadySpeech&>(q) = std::move(line);
  q.enqueued_ms = now;
  queue_.push_back(std::move(q));
}

void Dispatcher::drop_stale(std::uint64_t now) {
  std::erase_if(queue_, [&](const Queued& q) {
    // High lines live for the approval TTL; all others for queue_ttl_ms.
    auto ttl = q.priority == Priority::High ? config_.approval_queue_ttl_ms : config_.queue_ttl_ms;
    return age(now, q.enqueued_ms) >= ttl;
  });
  drop_idle(now);
}

// Oldest first, so only the sessions that leave are looked at.
bool Dispatcher::drop_idle(std::uint64_t now) {
  forget_old_ends(now);
  bool dropped = false;
  // by_age_ is ordered, so the loop stops at the first session not yet idle. Sessions with a
  // waiting request leave too, releasing that request.
  while (!by_age_.empty() && age(now, by_age_.begin()->first) >= config_.session_idle_ms) {
    auto it = sessions_.find(by_age_.begin()->second);
    if (it == sessions_.end()) {
      by_age_.erase(by_age_.begin());
      continue;
    }
    erase(it);
    dropped = true;
  }
  return dropped;
}

void Dispatcher::remember_end(const std::string& key, std::uint64_t now) {
  forget_old_ends(now);
  ended_[key] = now;
  ends_.emplace_back(now, key);
  // ends_ may hold an older entry for a key that ended again. The time check stops popping that
  // entry from forgetting the newer end: entries (100,k) and (200,k) leave ended_[k] at 200.
  while (ends_.size() > config_.ended_limit) {
    auto& [at, old] = ends_.front();
    if (auto it = ended_.find(old); it != ended_.end() && it->second == at) ended_.erase(it);
    ends_.pop_front();
  }
}

void Dispatcher::forget_old_ends(std::uint64_t now) {
  while (!ends_.empty() && age(now, ends_.front().first) >= config_.ended_keep_ms) {
    auto& [at, old] = ends_.front();
    if (auto it = ended_.find(old); it != ended_.end() && it->second == at) ended_.erase(it);
    ends_.pop_front();
  }
}

bool Dispatcher::ended(const std::string& key, std::uint64_t now) {
  forget_old_ends(now);
  return ended_.contains(key);
}

// speaking_ stays set until speech_finished, so no second line starts meanwhile.
std::optional<Queued> Dispatcher::next(std::uint64_t now) {
  if (muted_ || speaking_) return std::nullopt;
  drop_stale(now);
  if (queue_.empty()) return std::nullopt;
  // The pin counts only while its session exists and carries the flag.
  const SessionInfo* marked = pinned_ ? find(*pinned_) : nullptr;
  const std::string pinned = marked && marked->pinned ? marked->key : std::string();
  // Order: higher priority, then the pinned session, then earlier enqueue, then lower id.
  auto better = [&](const Queued& a, const Queued& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    bool ap = !pinned.empty() && a.session_key == pinned, bp = !pinned.empty() && b.session_key == pinned;
    if (ap != bp) return ap;
    if (a.enqueued_ms != b.enqueued_ms) return a.enqueued_ms < b.enqueued_ms;
    return a.id < b.id;
  };
  auto best = std::ranges::min_element(queue_, better);
  Queued line = std::move(*best);
  queue_.erase(best);
  speaking_ = true;
  return line;
}

std::vector<SessionInfo> Dispatcher::sessions() const {
  std::vector<SessionInfo> out;
  out.reserve(sessions_.size());
  for (const auto& [_, s] : sessions_) out.push_back(s);
  std::ranges::sort(out, [](const SessionInfo& a, const SessionInfo& b) { return listed_before(a, b); });
  return out;
}

// A key with no session is stored but marks nothing. touch runs only when a flag actually changes.
void Dispatcher::set_pinned(const std::optional<std::string>& key) {
  const auto mark = [&](const std::optional<std::string>& which, bool pinned) {
    if (!which) return;
    auto it = sessions_.find(*which);
    if (it == sessions_.end() || it->second.pinned == pinned) return;
    it->second.pinned = pinned;
    touch(it->second);
  };
  mark(pinned_, false);
  pinned_ = key;
  mark(pinned_, true);
}

void Dispatcher::set_kind_enabled(SpeechKind kind, bool enabled) {
  // Erasing first keeps the list free of duplicates.
  std::erase(disabled_kinds_, kind);
  if (!enabled) disabled_kinds_.push_back(kind);
}

void Dispatcher::set_muted(bool muted) {
  muted_ = muted;
  // speaking_ is left as is; a line already playing still needs speech_finished.
  if (muted) queue_.clear();
}

}  // namespace vesh
