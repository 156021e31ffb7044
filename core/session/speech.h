// What the engine says about an event: the speech request handed to the
// service, the lines the engine words itself, and a session's status line.
// Pure functions of the event; nothing here keeps state.
#pragma once

#include "core/events/digest.h"
#include "core/events/event.h"
#include "core/util/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesh {

enum class SpeechKind { Approval, Summary, StopFailure };

// Higher plays first.
enum class Priority : std::uint8_t { Low = 0, Normal = 1, High = 2 };

struct SpeechRequest {
  std::string session_key;  // filled in by the session table
  std::string agent;        // "Claude" or "Codex"
  std::string name;         // spoken name of the event's location
  std::optional<std::string> text;           // a line the engine worded itself
  std::optional<std::string> final_message;  // summary: the agent's last message, as sent
  std::optional<TurnDigest> digest;          // summary: the turn digest, when the event had one
  std::optional<std::string> error;          // stop failure: the failure text
  std::optional<std::string> voice;          // filled in just before rendering
  std::uint64_t id = 0;
  std::uint64_t generation = 0;
  Priority priority = Priority::Low;
  SpeechKind kind = SpeechKind::Summary;

  bool operator==(const SpeechRequest&) const = default;
};

namespace speech {

std::string_view kind_name(SpeechKind kind);  // "approval", "summary", "stop_failure"
std::string_view agent_name(Agent agent);     // "Claude", "Codex"

// The request an event asks for, without session key, id or generation.
std::optional<SpeechRequest> speech_for(const AgentEvent& event);

std::string approval_line(std::string_view agent, std::string_view place, std::string_view tool,
                          std::string_view action);
std::string waiting_line(std::string_view agent, std::string_view place);

// Whether a final message ends by asking the user something that needs an answer.
bool asks_user(std::string_view message);

// The short status line a session shows after the event, if the event sets one.
std::optional<std::string> display_update(const AgentEvent& event);

// The body sent to the service: kind, agent and name, then each optional field
// that is set; the engine-only fields never leave.
json::Value to_json(const SpeechRequest& request);

}  // namespace speech
}  // namespace vesh
