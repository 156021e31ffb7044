// The agent event: what one hook run reports, and its one-line JSON form on the
// event socket.
#pragma once

#include "core/events/digest.h"
#include "core/util/json.h"
#include "core/events/location.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesh {

enum class Agent { ClaudeCode, Codex };

std::string_view wire_name(Agent agent);  // "claude-code", "codex"
std::optional<Agent> agent_from_wire(std::string_view name);

struct EventKind {
  struct SessionStarted {
    bool operator==(const SessionStarted&) const = default;
  };
  struct SessionEnded {
    bool operator==(const SessionEnded&) const = default;
  };
  struct PromptSubmitted {
    bool operator==(const PromptSubmitted&) const = default;
  };
  struct ApprovalNeeded {
    std::string tool;
    std::string action;  // follows "needs approval to"
    bool operator==(const ApprovalNeeded&) const = default;
  };
  struct QuestionAsked {
    std::string question;
    bool operator==(const QuestionAsked&) const = default;
  };
  struct Finished {
    std::string message;
    std::optional<TurnDigest> digest;
    bool operator==(const Finished&) const = default;
  };
  struct StoppedWithError {
    std::string error;
    std::string details;
    std::string message;
    bool operator==(const StoppedWithError&) const = default;
  };
  struct ToolStarted {
    std::string tool;
    json::Value input;  // as the agent gave it; null when it gave none
    bool operator==(const ToolStarted&) const = default;
  };

  using Variant = std::variant<SessionStarted, SessionEnded, PromptSubmitted, ApprovalNeeded, QuestionAsked,
                               Finished, StoppedWithError, ToolStarted>;
  Variant value;

  EventKind() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  EventKind(T&& v) : value(std::forward<T>(v)) {}

  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  std::string_view type() const;  // the wire tag, such as "approval_needed"

  bool operator==(const EventKind&) const = default;
};

// Optional parts of an event; an empty string means not set.
struct EventExtra {
  std::string transcript_path;
  std::string prompt;
  std::string subject;
  // Every file a patch touches, when the call patches several (the subject
  // names only the first); allow rules must cover them all.
  std::vector<std::string> paths;
  bool awaits_decision = false;
  bool operator==(const EventExtra&) const = default;
};

struct AgentEvent {
  Agent agent = Agent::ClaudeCode;
  std::string session_id;
  std::string cwd;
  Location location;
  EventKind kind;
  EventExtra extra;

  // The event for an agent's hook payload, or none when it names no event we follow.
  static std::optional<AgentEvent> from_hook_payload(Agent agent, const json::Value& payload);

  // The compact JSON line, without a line end.
  std::string to_line() const;
  // Reads one line strictly; no partial event comes out of a bad line.
  static std::expected<AgentEvent, std::string> from_line(std::string_view line);

  bool operator==(const AgentEvent&) const = default;
};

}  // namespace vesh
