// A session's conversation and task list, read back from the agent's transcript.
#pragma once

#include "core/events/event.h"
#include "core/util/json.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesh {

enum class ChatRole { User, Assistant, Tools };

struct ChatItem {
  ChatRole role = ChatRole::User;
  std::string text;                // trimmed; empty for a Tools item
  std::vector<std::string> tools;  // tool lines of a Tools item
  std::int64_t ts_ms = 0;          // time of the line that started the item; 0 when unknown

  bool operator==(const ChatItem&) const = default;
};

enum class TodoStatus { Pending, InProgress, Completed };

struct Todo {
  std::string id;
  std::string content;
  TodoStatus status = TodoStatus::Pending;

  bool operator==(const Todo&) const = default;
};

namespace transcript {

inline constexpr std::size_t max_chat_items = 400;
inline constexpr std::size_t max_tool_subject = 120;

// Builds the chat list: consecutive assistant texts join one item, consecutive
// tool lines one Tools item.
class Builder {
 public:
  void text(ChatRole role, std::string_view text, std::int64_t ts_ms);
  void tool(std::string line, std::int64_t ts_ms);

  std::vector<ChatItem> items;
};

// The newest 400 items of the conversation, oldest first; empty when the file
// cannot be read.
std::vector<ChatItem> chat(const std::filesystem::path& path, Agent agent);

// "Tool subject", the subject's first line cut to 120 characters; the tool name
// alone when there is no subject.
std::string tool_line(std::string_view tool, const json::Value* input);

// Text the agent put in the user's turn itself (command echoes, reminders, context).
bool is_system_text(std::string_view text);

// Applies one TodoWrite, TaskCreate or TaskUpdate call to `list`; false, with
// the list untouched, for any other tool.
bool apply_task_tool(std::vector<Todo>& list, std::string_view tool, const json::Value& input);

// The task list at the end of a Claude Code transcript.
std::vector<Todo> todos(const std::filesystem::path& path);

TodoStatus todo_status(std::string_view status);

}  // namespace transcript
}  // namespace vesh
