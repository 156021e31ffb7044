/*
 * Turns agent events into speech requests and status lines. speech_for picks kind and priority
 * from the event's variant. Tool approvals, mid-turn questions and final messages that end by
 * asking the user become high-priority approval requests, carrying a line from approval_line or
 * waiting_line. Other final messages become low-priority summaries carrying the raw message and
 * digest, and stops with an error become normal-priority failures. display_update reads the same
 * events separately for the status line, and to_json writes a built request out.
 */
#include "core/session/speech.h"

#include "core/util/text.h"

#include <array>

namespace vesh::speech {

namespace {

constexpr std::string_view kApprovalQuestion = "Allow once, allow always, or deny?";
constexpr std::size_t kShortFormMax = 140;

// Offers at the end of a turn that need no answer.
constexpr std::array<std::string_view, 6> kCourtesyPhrases = {
    "want me to", "would you like", "should i also", "let me know", "anything else", "shall i also",
};

// Markdown marks dropped, white space collapsed, the first sentence, at most 140 characters.
std::string short_form(std::string_view s) {
  std::string plain;
  for (char c : text::trim(s))
    if (c != '#' && c != '*' && c != '`') plain += c;
  std::string collapsed = text::collapse_white_space(plain);
  // Only a period followed by a space ends the sentence, and the period is kept: "Fixed v1.2.
  // Tests pass." gives "Fixed v1.2."; text without ". " stays whole up to the length cap.
  if (auto dot = collapsed.find(". "); dot != std::string::npos) collapsed.resize(dot + 1);
  return std::string(text::first_scalars(collapsed, kShortFormMax));
}

std::string stop_failure_text(const EventKind::StoppedWithError& e) {
  std::string out;
  // Parts go in the order error, details, message, with blank ones skipped: error "overloaded",
  // blank details and message "retry" give "overloaded | retry".
  for (const std::string* part : {&e.error, &e.details, &e.message}) {
    if (text::is_blank(*part)) continue;
    if (!out.empty()) out += " | ";
    out += *part;
  }
  return out;
}

SpeechRequest request(const AgentEvent& event, SpeechKind kind, Priority priority) {
  SpeechRequest r;
  r.agent = std::string(agent_name(event.agent));
  r.name = event.location.spoken_name();
  r.kind = kind;
  r.priority = priority;
  return r;
}

}  // namespace

std::string_view kind_name(SpeechKind kind) {
  switch (kind) {
    case SpeechKind::Approval: return "approval";
    case SpeechKind::Summary: return "summary";
    case SpeechKind::StopFailure: return "stop_failure";
  }
  return "summary";
}

std::string_view agent_name(Agent agent) { return agent == Agent::Codex ? "Codex" : "Claude"; }

std::optional<SpeechRequest> speech_for(const AgentEvent& event) {
  const std::string agent(agent_name(event.agent));
  const EventKind& kind = event.kind;
  if (auto* a = kind.get<EventKind::ApprovalNeeded>()) {
    SpeechRequest r = request(event, SpeechKind::Approval, Priority::High);
    r.text = approval_line(agent, r.name, a->tool, a->action);
    return r;
  }
  // A question asked mid-turn is spoken like an approval, at the same priority, with the waiting
  // line instead of an action.
  if (kind.get<EventKind::QuestionAsked>()) {
    SpeechRequest r = request(event, SpeechKind::Approval, Priority::High);
    r.text = waiting_line(agent, r.name);
    return r;
  }
  if (auto* f = kind.get<EventKind::Finished>()) {
    // A final message ending in a real question is announced as waiting at high priority instead
    // of being summarised.
    if (asks_user(f->message)) {
      SpeechRequest r = request(event, SpeechKind::Approval, Priority::High);
      r.text = waiting_line(agent, r.name);
      return r;
    }
    SpeechRequest r = request(event, SpeechKind::Summary, Priority::Low);
    r.final_message = f->message;
    r.digest = f->digest;
    return r;
  }
  if (auto* s = kind.get<EventKind::StoppedWithError>()) {
    SpeechRequest r = request(event, SpeechKind::StopFailure, Priority::Normal);
    r.error = stop_failure_text(*s);
    return r;
  }
  return std::nullopt;
}

std::string approval_line(std::string_view agent, std::string_view place, std::string_view tool,
                          std::string_view action) {
  std::string a(agent);
  // For "mcp__<server>__<rest>" tools the server is the part up to the next "__", or all of the
  // rest when there is none; dashes and underscores become spaces, so "mcp__git-hub__create" is
  // spoken as "the git hub MCP".
  if (tool.starts_with("mcp__")) {
    std::string_view rest = tool.substr(5);
    std::string raw(rest.substr(0, rest.find("__")));
    for (char& c : raw)
      if (c == '-' || c == '_') c = ' ';
    std::string server(text::trim(raw));
    // A server part that is empty or only separators, as in "mcp____x", leaves the name out.
    if (server.empty()) return a + " wants to use MCP at " + std::string(place) + ". " + std::string(kApprovalQuestion);
    return a + " wants to use the " + server + " MCP at " + std::string(place) + ". " + std::string(kApprovalQuestion);
  }
  return a + " needs approval to " + std::string(action) + ". " + std::string(kApprovalQuestion);
}

std::string waiting_line(std::string_view agent, std::string_view place) {
  return std::string(agent) + " is waiting for your answer at " + std::string(place) + ".";
}

bool asks_user(std::string_view message) {
  // Trailing spaces, backticks and asterisks are peeled off first, so a question closed by
  // markdown such as "Proceed?**" still ends in '?'.
  std::string_view s = text::trim(message);
  while (!s.empty() && (s.back() == ' ' || s.back() == '`' || s.back() == '*')) s.remove_suffix(1);
  if (s.empty() || s.back() != '?') return false;
  // Courtesy phrases are looked for only in the last sentence, after the last '.', '!' or line
  // feed, and without regard to case: "Done. Want me to push?" checks " Want me to push?", finds
  // "want me to" and so needs no answer.
  if (auto end = s.find_last_of(".!\n"); end != std::string_view::npos) s.remove_prefix(end + 1);
  const std::string last = text::to_lower(s);
  for (std::string_view phrase : kCourtesyPhrases)
    if (last.find(phrase) != std::string::npos) return false;
  return true;
}

std::optional<std::string> display_update(const AgentEvent& event) {
  const EventKind& kind = event.kind;
  if (kind.get<EventKind::SessionStarted>()) return "Session started";
  if (kind.get<EventKind::PromptSubmitted>()) return "Working\u2026";
  if (auto* a = kind.get<EventKind::ApprovalNeeded>()) return "Needs approval to " + a->action;
  if (auto* q = kind.get<EventKind::QuestionAsked>()) {
    std::string s = short_form(q->question);
    return s.empty() ? std::string("Waiting for your answer") : "Waiting for your answer: " + s;
  }
  if (auto* f = kind.get<EventKind::Finished>())
    return text::is_blank(f->message) ? std::string("Finished") : short_form(f->message);
  if (auto* s = kind.get<EventKind::StoppedWithError>()) {
    // Details win over error, and "API error" is shown when both are empty.
    const std::string& why = !s->details.empty() ? s->details : !s->error.empty() ? s->error : std::string("API error");
    return "Stopped: " + why;
  }
  return std::nullopt;
}

json::Value to_json(const SpeechRequest& r) {
  json::Value v = json::Value::object();
  v["kind"] = kind_name(r.kind);
  v["agent"] = r.agent;
  v["name"] = r.name;
  if (r.text) v["text"] = *r.text;
  if (r.final_message) v["final_message"] = *r.final_message;
  if (r.digest) v["digest"] = digest::to_json(*r.digest);
  if (r.error) v["error"] = *r.error;
  if (r.voice) v["voice"] = *r.voice;
  return v;
}

}  // namespace vesh::speech
