// Maps an agent's hook payload onto an AgentEvent.
#include "core/events/event.h"
#include "core/util/text.h"
#include "core/events/wording.h"

#include <algorithm>
#include <ranges>

namespace vesh {

namespace {

using json::Value;

// Gives an empty string when string_or_empty finds no string under the key.
std::string str(const Value& payload, std::string_view key) { return std::string(json::string_or_empty(payload, key)); }

// Every file an "apply_patch" call touches: the marked files and where a
// "*** Move to: " line sends one. A marker found leniently, indented or without
// the space, still counts: more files only narrow what an allow rule lets by.
std::vector<std::string> patch_files(const Value* input) {
  // Starts from the files event::patched_files finds, then adds each non-empty "*** Move to:"
  // target from the patch text not already listed.
  auto files = event::patched_files(input);
  if (!input) return files;
  constexpr std::string_view marker = "*** Move to:";
  for (auto part : std::views::split(json::string_or_empty(*input, "command"), '\n')) {
    auto line = text::trim(std::string_view(part.begin(), part.end()));
    if (!line.starts_with(marker)) continue;
    std::string file(text::trim(line.substr(marker.size())));
    if (!file.empty() && std::ranges::find(files, file) == files.end()) files.push_back(std::move(file));
  }
  return files;
}

}  // namespace

// A payload that is not an object, or whose hook name is not matched below, gives no event.
std::optional<AgentEvent> AgentEvent::from_hook_payload(Agent agent, const Value& payload) {
  if (!payload.is_object()) return std::nullopt;
  EventExtra extra;
  extra.transcript_path = str(payload, "transcript_path");
  const std::string tool = str(payload, "tool_name");
  const std::string name = str(payload, "hook_event_name");
  auto input_it = payload.find("tool_input");
  const Value* input = input_it == payload.end() ? nullptr : &*input_it;

  EventKind kind;
  if (name == "SessionStart") {
    kind = EventKind::SessionStarted{};
  } else if (name == "SessionEnd") {
    kind = EventKind::SessionEnded{};
  } else if (name == "UserPromptSubmit") {
    kind = EventKind::PromptSubmitted{};
    extra.prompt = str(payload, "prompt");
  } else if (name == "PreToolUse") {
    // The tool input is copied into the event, and is null when the payload has none.
    kind = EventKind::ToolStarted{tool, input ? *input : Value(nullptr)};
    extra.subject = event::tool_subject(tool, input);
  } else if (name == "PermissionRequest" && tool == "AskUserQuestion") {
    const Value* q = json::at_pointer(payload, "/tool_input/questions/0/question");
    std::string question = q && q->is_string() ? std::string(text::trim(q->get_ref<const std::string&>())) : "";
    kind = EventKind::QuestionAsked{std::move(question)};
  } else if (name == "PermissionRequest") {
    kind = EventKind::ApprovalNeeded{tool, event::approval_action(tool, input)};
    extra.subject = event::tool_subject(tool, input);
    if (tool == "apply_patch") {
      // Only when the subject alone does not name them all.
      auto files = patch_files(input);
      // For example a patch touching only "a.c" with subject "a.c" leaves paths empty, while one
      // touching "a.c" and "b.c" lists both.
      if (files.size() > 1 || (files.size() == 1 && files.front() != extra.subject)) extra.paths = std::move(files);
    }
  } else if (name == "Stop") {
    std::optional<TurnDigest> digest;
    // Only Claude Code transcripts are read; for Codex the digest stays none.
    if (agent == Agent::ClaudeCode && !extra.transcript_path.empty())
      digest = digest::claude_turn_digest(extra.transcript_path);
    std::string message = str(payload, "last_assistant_message");
    // A blank last message falls back to the digest's final reply, or to an empty string without a
    // digest.
    if (text::is_blank(message)) message = digest ? digest->final_reply : std::string();
    kind = EventKind::Finished{std::move(message), std::move(digest)};
  } else if (name == "StopFailure") {
    kind = EventKind::StoppedWithError{str(payload, "error"), str(payload, "error_details"),
                                       str(payload, "last_assistant_message")};
  } else {
    return std::nullopt;
  }

  AgentEvent e;
  e.agent = agent;
  e.cwd = str(payload, "cwd");
  e.session_id = str(payload, "session_id");
  // A blank session id becomes "default", so events without one still share a session.
  if (text::is_blank(e.session_id)) e.session_id = "default";
  // Detection reads the filesystem above cwd afresh for every event.
  e.location = Location::detect(e.cwd);
  e.kind = std::move(kind);
  e.extra = std::move(extra);
  return e;
}

}  // namespace vesh
