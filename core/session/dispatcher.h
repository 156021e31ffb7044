// The engine's memory of the agents' sessions and its queue of spoken lines.
// No threads, locks or clock: the owner serialises access and passes `now`
// (milliseconds since the Unix epoch) into every operation that needs it.
#pragma once

#include "core/events/event.h"
#include "core/session/speech.h"
#include "core/insight/transcript.h"
#include "core/util/shared_value.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vesh {

enum class SessionStatus { Working, NeedsYou, Failed, Done };

struct Activity {
  std::string tool;
  std::string line;  // one-line summary such as "Bash pnpm test"
  std::uint64_t at_ms = 0;
  bool operator==(const Activity&) const = default;
};

struct PendingApproval {
  std::uint64_t id = 0;  // the socket's request id
  std::string tool;
  std::string subject;
  std::string action;
  std::uint64_t at_ms = 0;
  std::vector<std::string> paths;  // every file of a patch; empty otherwise
  bool operator==(const PendingApproval&) const = default;
};

struct SessionInfo {
  std::string key;
  Agent agent = Agent::ClaudeCode;
  std::string name;
  std::string cwd;
  SessionStatus status = SessionStatus::Working;
  std::string last_update;
  std::uint64_t last_event_ms = 0;
  bool pinned = false;
  std::string session_id;
  std::string transcript_path;
  std::string last_prompt;
  std::string last_message;
  std::optional<Activity> activity;
  std::vector<Todo> todos;
  SharedValue<PendingApproval> pending;  // shared: its subject may be megabytes
  std::uint64_t generation = 0;
  // New with every change to the session, never reused by another.
  std::uint64_t revision = 0;
};

// Needs-you first, then failed, working, done; newest first within a status.
inline int status_rank(SessionStatus s) {
  switch (s) {
    case SessionStatus::NeedsYou: return 0;
    case SessionStatus::Failed: return 1;
    case SessionStatus::Working: return 2;
    case SessionStatus::Done: return 3;
  }
  return 3;
}

// The order sessions are listed in, for any record with these three fields.
template <class S>
bool listed_before(const S& a, const S& b) {
  if (status_rank(a.status) != status_rank(b.status)) return status_rank(a.status) < status_rank(b.status);
  if (a.last_event_ms != b.last_event_ms) return a.last_event_ms > b.last_event_ms;
  return a.key < b.key;  // a fixed order for ties
}

// A rendered line on its way to the queue.
struct ReadySpeech {
  std::string session_key;
  std::string text;
  std::vector<std::uint8_t> audio;  // MP3
  std::uint64_t id = 0;
  std::uint64_t generation = 0;
  SpeechKind kind = SpeechKind::Summary;
  Priority priority = Priority::Low;
};

struct Queued : ReadySpeech {
  std::uint64_t enqueued_ms = 0;
};

struct DispatcherConfig {
  std::uint64_t queue_ttl_ms = 300'000;
  std::uint64_t approval_queue_ttl_ms = 600'000;
  std::uint64_t session_idle_ms = 21'600'000;
  // How long, and how many, ended sessions are remembered so that their late
  // events recreate nothing.
  std::uint64_t ended_keep_ms = 600'000;
  std::size_t ended_limit = 4096;
  // Sessions held at once. Far more than a person keeps open; past it are
  // agents killed without their end or a script starting them in a loop, and
  // each session held costs every list the board draws.
  std::size_t session_limit = 512;
};

class Dispatcher {
 public:
  explicit Dispatcher(DispatcherConfig config = {}) : config_(config) {}

  static std::string session_key(Agent agent, std::string_view session_id);

  // Folds the event into its session; the speech request it calls for, if any.
  // An event of a session that ended lately is dropped, unless it starts the
  // session again (a resumed session).
  std::optional<SpeechRequest> ingest(AgentEvent event, std::uint64_t now);
  // The session ended lately and has not started again.
  bool ended(const std::string& key, std::uint64_t now);

  // Marks the session's request; the id of an earlier one it replaces, which
  // nobody will answer from here.
  std::optional<std::uint64_t> set_pending(const std::string& key, PendingApproval pending);
  // Ids of the requests let go of without an answer since the last call: a
  // replaced request, one whose session moved on (new prompt, finished turn,
  // question, error), ended or went idle. Their hooks still wait.
  std::vector<std::uint64_t> take_unanswered() { return std::exchange(unanswered_, {}); }
  // The user answered (decided: allow or deny; otherwise ask). False when no
  // session held the request. A table held over its bound by waiting
  // requests comes back down to it once they end, here or by a later event.
  bool clear_pending(std::uint64_t request_id, bool decided, std::uint64_t now);
  // The waiting hook went away: the request and any line asking about it go.
  bool drop_pending(std::uint64_t request_id);

  void enqueue(ReadySpeech line, std::uint64_t now);
  // The line to play now, if nothing plays; marks it playing.
  std::optional<Queued> next(std::uint64_t now);
  void speech_finished() { speaking_ = false; }

  // Removes the sessions idle for the configured time; true when any left.
  bool drop_idle(std::uint64_t now);
  // True once for each time the table overflowed since the last call: a
  // session arrived with the table full, or a request ended with the table
  // over its bound, and the ones idle longest, with no request waiting, left
  // to make room. An overflow lasts until the table has room again.
  bool take_overflow() { return std::exchange(overflow_note_, false); }
  // Keys of the sessions changed, added or removed since the last call.
  std::vector<std::string> take_changed();
  const SessionInfo* find(const std::string& key) const;

  // Copies of every session, in `listed_before` order.
  std::vector<SessionInfo> sessions() const;
  // Every session in no particular order, without copies.
  template <class F>
  void for_each_session(F&& f) const {
    for (const auto& [_, s] : sessions_) f(s);
  }
  std::size_t size() const { return sessions_.size(); }
  std::size_t limit() const { return config_.session_limit; }

  void set_pinned(const std::optional<std::string>& key);
  void set_kind_enabled(SpeechKind kind, bool enabled);
  void set_muted(bool muted);
  bool muted() const { return muted_; }
  bool speaking() const { return speaking_; }
  std::size_t queued() const { return queue_.size(); }

 private:
  void drop_stale(std::uint64_t now);
  void drop_approval_lines(const std::string& key);
  SessionInfo* find_pending(std::uint64_t request_id);
  void set_request(SessionInfo& s, std::optional<PendingApproval> pending);
  void let_go(SessionInfo& s);
  void touch(SessionInfo& s);
  void set_last_event(SessionInfo& s, std::uint64_t at);
  void erase(std::unordered_map<std::string, SessionInfo>::iterator it);
  void make_room(std::string_view arrived = {});
  void remember_end(const std::string& key, std::uint64_t now);
  void forget_old_ends(std::uint64_t now);

  DispatcherConfig config_;
  std::unordered_map<std::string, SessionInfo> sessions_;
  // Indexes, so that no event walks the whole table: sessions by their last
  // event (oldest first), a waiting request's session, the pinned session.
  std::set<std::pair<std::uint64_t, std::string>> by_age_;
  std::unordered_map<std::uint64_t, std::string> requests_;
  std::optional<std::string> pinned_;
  std::unordered_set<std::string> changed_;
  bool overflowing_ = false;
  bool overflow_note_ = false;
  std::vector<Queued> queue_;
  std::vector<std::uint64_t> unanswered_;
  std::vector<SpeechKind> disabled_kinds_;
  bool muted_ = false;
  bool speaking_ = false;
  std::uint64_t next_id_ = 1;
  std::uint64_t revisions_ = 0;
  std::unordered_map<std::string, std::uint64_t> ended_;     // key -> when it ended
  std::deque<std::pair<std::uint64_t, std::string>> ends_;  // oldest first
};

}  // namespace vesh
