#include "core/util/decimal.h"
#include "core/util/jsonl.h"
#include "core/insight/transcript.h"

#include <algorithm>
#include <cstdint>

namespace vesh::transcript {

namespace {

using json::Value;

void write_todos(std::vector<Todo>& list, const Value& input) {
  const Value* todos = json::member(input, "todos");
  if (!todos || !todos->is_array()) return;
  std::vector<Todo> fresh;
  fresh.reserve(todos->size());
  for (const Value& element : *todos) {
    Todo todo;
    todo.id = std::to_string(fresh.size() + 1);
    if (auto content = json::string_or_empty(element, "content"); !content.empty())
      todo.content = content;
    else
      todo.content = json::string_or_empty(element, "subject");
    if (const std::string* status = json::string_member(element, "status")) todo.status = todo_status(*status);
    fresh.push_back(std::move(todo));
  }
  list = std::move(fresh);
}

void create_task(std::vector<Todo>& list, const Value& input) {
  // Ids come from the agent: the largest may be the 32-bit maximum, so count on in 64 bits.
  std::uint64_t next = 1;
  for (const Todo& t : list)
    if (auto n = decimal::parse_unsigned<std::uint32_t>(t.id)) next = std::max<std::uint64_t>(next, std::uint64_t{*n} + 1);
  list.push_back(Todo{std::to_string(next), std::string(json::string_or_empty(input, "subject")), TodoStatus::Pending});
}

void update_task(std::vector<Todo>& list, const Value& input) {
  const Value* task_id = json::member(input, "taskId");
  if (!task_id) return;
  std::string id;
  // A numeric id is compared as its JSON text: 5 becomes "5". Any other type is ignored.
  if (task_id->is_string())
    id = task_id->get_ref<const std::string&>();
  else if (task_id->is_number())
    id = json::dump(*task_id);
  else
    return;
  auto found = std::ranges::find(list, id, &Todo::id);
  if (found == list.end()) return;
  if (auto status = json::string_or_empty(input, "status"); !status.empty()) {
    if (status == "deleted") {
      // Removes every task with that id. It returns at once because `found` is no longer valid
      // after the erase.
      std::erase_if(list, [&](const Todo& t) { return t.id == id; });
      return;
    }
    found->status = todo_status(status);
  }
  if (auto subject = json::string_or_empty(input, "subject"); !subject.empty()) found->content = subject;
}

}  // namespace

TodoStatus todo_status(std::string_view status) {
  if (status == "completed") return TodoStatus::Completed;
  if (status == "in_progress") return TodoStatus::InProgress;
  // "pending" and any unknown text both land here.
  return TodoStatus::Pending;
}

bool apply_task_tool(std::vector<Todo>& list, std::string_view tool, const json::Value& input) {
  if (tool == "TodoWrite")
    write_todos(list, input);
  else if (tool == "TaskCreate")
    create_task(list, input);
  else if (tool == "TaskUpdate")
    update_task(list, input);
  else
    return false;
  return true;
}

std::vector<Todo> todos(const std::filesystem::path& path) {
  std::vector<Todo> list;
  // A default-constructed Value is passed when a tool_use has no input, so apply_task_tool always
  // gets a reference.
  static const Value none;
  jsonl::for_each_value(path, [&](const Value& line) {
    if (json::string_or_empty(line, "type") != "assistant") return;
    if (const Value* side = json::member(line, "isSidechain"); side && side->is_boolean() && side->get<bool>()) return;
    const Value* content = json::at_pointer(line, "/message/content");
    if (!content || !content->is_array()) return;
    for (const Value& element : *content) {
      if (json::string_or_empty(element, "type") != "tool_use") continue;
      const Value* input = json::member(element, "input");
      apply_task_tool(list, json::string_or_empty(element, "name"), input ? *input : none);
    }
  });
  return list;
}

}  // namespace vesh::transcript
