/*
 * Reads a session's JSONL transcript into a chat list. chat picks one of two line readers by
 * Agent. read_claude_line handles lines typed user or assistant, whose message content is a string
 * or an array of blocks. read_codex_line handles response_item lines with message or tool-call
 * payloads. Both feed one Builder: texts go through add_text, which drops user texts that
 * is_system_text flags, and tool calls go through tool_line. Builder merges runs of assistant
 * texts and of tool lines, and chat keeps only the newest max_chat_items.
 */
#include "core/insight/transcript.h"

#include "core/util/jsonl.h"
#include "core/util/text.h"
#include "core/usage/usage.h"
#include "core/events/wording.h"

#include <array>

namespace vesh::transcript {

namespace {

using json::Value;

bool is_true(const Value& line, std::string_view key) {
  auto it = line.find(key);
  // Only a JSON boolean true counts; the string "true" or the number 1 does not.
  return it != line.end() && it->is_boolean() && it->get<bool>();
}

std::int64_t line_time(const Value& line) {
  // A missing or unparsable timestamp gives 0.
  return usage::parse_iso_ms(json::string_or_empty(line, "timestamp")).value_or(0);
}

std::optional<ChatRole> role_of(std::string_view name) {
  if (name == "assistant") return ChatRole::Assistant;
  if (name == "user") return ChatRole::User;
  return std::nullopt;
}

// One text of a line; user texts that the agent wrote itself are left out.
void add_text(Builder& chat, ChatRole role, std::string_view text, std::int64_t ts) {
  if (role == ChatRole::User && is_system_text(text)) return;
  chat.text(role, text, ts);
}

void read_claude_line(Builder& chat, const Value& line) {
  // Non-object lines, side-chain lines and meta lines are skipped.
  if (!line.is_object() || is_true(line, "isSidechain") || is_true(line, "isMeta")) return;
  const std::int64_t ts = line_time(line);
  auto role = role_of(json::string_or_empty(line, "type"));
  if (!role) return;
  const Value* content = json::at_pointer(line, "/message/content");
  if (!content) return;
  if (content->is_string()) {
    add_text(chat, *role, content->get_ref<const std::string&>(), ts);
    return;
  }
  if (!content->is_array()) return;
  for (const Value& element : *content) {
    std::string_view type = json::string_or_empty(element, "type");
    // Block types other than tool_use and text are skipped.
    if (type == "tool_use")
      chat.tool(tool_line(json::string_or_empty(element, "name"), json::member(element, "input")), ts);
    else if (type == "text")
      add_text(chat, *role, json::string_or_empty(element, "text"), ts);
  }
}

std::string codex_tool_name(const Value& payload) {
  const std::string* name = json::string_member(payload, "name");
  // A missing or empty name reads as "shell". Both "exec_command" and "shell" become "Bash".
  if (!name || name->empty()) return "shell";
  if (*name == "exec_command" || *name == "shell") return "Bash";
  return *name;
}

// The call's input as the tool subject expects it.
std::optional<Value> codex_tool_input(const Value& payload) {
  // Preference order: arguments parsed as JSON, then a string input wrapped as {"command": input},
  // then any other input, then action. Arguments that fail to parse fall through to the later
  // choices.
  if (const std::string* arguments = json::string_member(payload, "arguments"))
    if (auto parsed = json::parse(*arguments)) return std::move(*parsed);
  if (const std::string* input = json::string_member(payload, "input")) return Value{{"command", *input}};
  if (const Value* input = json::member(payload, "input")) return *input;
  if (const Value* action = json::member(payload, "action")) return *action;
  return std::nullopt;
}

void read_codex_line(Builder& chat, const Value& line) {
  if (json::string_or_empty(line, "type") != "response_item") return;
  const std::int64_t ts = line_time(line);
  static const Value none;
  const Value* payload = json::member(line, "payload");
  // Without a payload, the type reads as empty and the line adds nothing.
  if (!payload) payload = &none;
  std::string_view type = json::string_or_empty(*payload, "type");
  if (type == "message") {
    auto role = role_of(json::string_or_empty(*payload, "role"));
    if (!role) return;
    const Value* content = json::member(*payload, "content");
    if (!content || !content->is_array()) return;
    // Each content element is added on its own; Builder joins consecutive assistant parts.
    for (const Value& element : *content) add_text(chat, *role, json::string_or_empty(element, "text"), ts);
  } else if (type == "function_call" || type == "local_shell_call" || type == "custom_tool_call") {
    auto input = codex_tool_input(*payload);
    chat.tool(tool_line(codex_tool_name(*payload), input ? &*input : nullptr), ts);
  }
}

}  // namespace

void Builder::text(ChatRole role, std::string_view text, std::int64_t ts_ms) {
  text = text::trim(text);
  if (text.empty()) return;
  // Only assistant texts merge: assistant "a" then assistant "b" give one item "a\n\nb", which
  // keeps the first timestamp. User texts always start a new item.
  if (!items.empty() && role == ChatRole::Assistant && items.back().role == ChatRole::Assistant) {
    items.back().text.append("\n\n").append(text);
    return;
  }
  items.push_back(ChatItem{role, std::string(text), {}, ts_ms});
}

void Builder::tool(std::string line, std::int64_t ts_ms) {
  // A tool line joins the previous item whenever that item is a Tools item, whatever its time.
  // Texts dropped as empty or as system text do not break the run.
  if (!items.empty() && items.back().role == ChatRole::Tools) {
    items.back().tools.push_back(std::move(line));
    return;
  }
  items.push_back(ChatItem{ChatRole::Tools, {}, {std::move(line)}, ts_ms});
}

std::vector<ChatItem> chat(const std::filesystem::path& path, Agent agent) {
  Builder chat;
  jsonl::for_each_value(path, [&](const Value& line) {
    if (agent == Agent::Codex)
      read_codex_line(chat, line);
    else
      read_claude_line(chat, line);
  });
  auto& items = chat.items;
  if (items.size() > max_chat_items)
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(items.size() - max_chat_items));
  return std::move(items);
}

std::string tool_line(std::string_view tool, const json::Value* input) {
  const std::string subject = event::tool_subject(tool, input);
  // Example: tool "Bash" with subject "ls -la\necho hi" gives "Bash ls -la".
  const std::string_view head = text::first_scalars(text::first_line(subject), max_tool_subject);
  std::string line(tool);
  if (!head.empty()) line.append(" ").append(head);
  return line;
}

bool is_system_text(std::string_view text) {
  constexpr std::array<std::string_view, 8> markers = {
      "<command-",   "<local-command",        "<system-reminder>",   "Caveat:",
      "[Request interrupted", "# AGENTS.md", "<environment_context>", "<user_instructions>"};
  // The markers end in no white space, so trimming the end too changes nothing.
  text = text::trim(text);
  // Empty or white-space-only user text counts as the agent's own, so add_text drops it.
  if (text.empty()) return true;
  for (auto marker : markers)
    if (text.starts_with(marker)) return true;
  return false;
}

}  // namespace vesh::transcript
