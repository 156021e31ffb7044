// The engine's memory of the agents' sessions and its queue of spoken lines.
// No threads, locks or clock: the owner serialises access and passes `now`
// (milliseconds since the Unix epoch) into every operation that needs it.
#pragma once

#include "core/events/event.h"
#include "core/session/speech.h"
#include "core/insight/transcript.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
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
  std::optional<PendingApproval> pending;
  std::uint64_t generation = 0;
};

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
};

class Dispatcher {
 public:
  explicit Dispatcher(DispatcherConfig config = {}) : config_(config) {}

  static std::string session_key(Agent agent, std::string_view session_id);

  // Folds the event into its session; the speech request it calls for, if any.
  std::optional<SpeechRequest> ingest(AgentEvent event, std::uint64_t now);

  // Marks the session's request; the id of an earlier one it replaces, which
  // nobody will answer from here.
  std::optional<std::uint64_t> set_pending(const std::string& key, PendingApproval pending);
  // Ids of the requests let go of without an answer since the last call: a
  // replaced request, one whose session moved on (new prompt, finished turn,
  // question, error), ended or went idle. Their hooks still wait.
  std::vector<std::uint64_t> take_unanswered() { return std::exchange(unanswered_, {}); }
  // The user answered (decided: allow or deny; otherwise ask). False when no
  // session held the request.
  bool clear_pending(std::uint64_t request_id, bool decided, std::uint64_t now);
  // The waiting hook went away: the request and any line asking about it go.
  bool drop_pending(std::uint64_t request_id);

  void enqueue(ReadySpeech line, std::uint64_t now);
  // The line to play now, if nothing plays; marks it playing.
  std::optional<Queued> next(std::uint64_t now);
  void speech_finished() { speaking_ = false; }

  // Copies of every session, needs-you first, newest first within a status.
  std::vector<SessionInfo> sessions() const;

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
  void let_go(SessionInfo& s);

  DispatcherConfig config_;
  std::unordered_map<std::string, SessionInfo> sessions_;
  std::vector<Queued> queue_;
  std::vector<std::uint64_t> unanswered_;
  std::vector<SpeechKind> disabled_kinds_;
  bool muted_ = false;
  bool speaking_ = false;
  std::uint64_t next_id_ = 1;
};

}  // namespace vesh
