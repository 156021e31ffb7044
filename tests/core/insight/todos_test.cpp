#include "core/insight/transcript.h"

#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vesh {
void PrintTo(const Todo& t, std::ostream* os) {
  *os << "{\"" << t.id << "\", \"" << t.content << "\", " << static_cast<int>(t.status) << "}";
}
}  // namespace vesh

namespace vesh::transcript {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using json::Value;
using TS = TodoStatus;

Value parse(const char* text) { return json::parse(text).value(); }

TEST(TodoWrite, ReplacesTheListNumberingFromOne) {
  std::vector<Todo> list = {{"9", "old", TS::Completed}};
  // Ids are renumbered by position, so "a" becomes "1" and the old "9" item is gone. Content falls
  // back to subject when it is empty or not a string. Unknown or non-string statuses become
  // Pending, and a non-object entry still yields an empty pending item.
  EXPECT_TRUE(apply_task_tool(list, "TodoWrite", parse(R"({"todos":[
      {"id":"a","content":"Write tests","status":"pending"},
      {"content":"","subject":"Fix bug","status":"in_progress"},
      {"content":"Ship","status":"done"},
      {"content":7,"subject":"From subject","status":"completed"},
      {"subject":3,"status":1},
      "not an object"]})")));
  EXPECT_THAT(list, ElementsAre(Todo{"1", "Write tests", TS::Pending}, Todo{"2", "Fix bug", TS::InProgress},
                                Todo{"3", "Ship", TS::Pending}, Todo{"4", "From subject", TS::Completed},
                                Todo{"5", "", TS::Pending}, Todo{"6", "", TS::Pending}));

  EXPECT_TRUE(apply_task_tool(list, "TodoWrite", parse(R"({"todos":[]})")));
  EXPECT_TRUE(list.empty());
}

TEST(TodoWrite, WithoutATodoArrayLeavesTheList) {
  const std::vector<Todo> before = {{"1", "keep", TS::InProgress}};
  for (const char* input : {R"({})", R"({"todos":"x"})", R"({"todos":{"0":{}}})", "null", "[]"}) {
    auto list = before;
    EXPECT_TRUE(apply_task_tool(list, "TodoWrite", parse(input))) << input;
    EXPECT_EQ(list, before) << input;
  }
}

// The next id is one more than the largest id read as an unsigned decimal. "+3" reads as 3 and
// "007" as 7, while "-5", "1.5", " 4" and "x" are skipped, giving "1". "4294967295" yields
// "4294967296" without wrapping, but "4294967296" itself is skipped, so beside "2" it gives "3".
TEST(TaskCreate, NextIdAfterTheLargestNumber) {
  struct Case {
    std::vector<std::string> ids;
    std::string next;
  } cases[] = {
      {{}, "1"},
      {{"1", "7", "x"}, "8"},
      {{"x", ""}, "1"},
      {{"+3", "2"}, "4"},
      {{"007"}, "8"},
      {{"-5", "1.5", " 4"}, "1"},
      // Ids come from the agent: the largest 32-bit one does not wrap to 0.
      {{"4294967295"}, "4294967296"},
      {{"4294967296", "2"}, "3"},
  };
  for (const auto& c : cases) {
    std::vector<Todo> list;
    for (const auto& id : c.ids) list.push_back({id, "t", TS::Completed});
    EXPECT_TRUE(apply_task_tool(list, "TaskCreate", parse(R"({"subject":"New"})")));
    EXPECT_EQ(list.back(), (Todo{c.next, "New", TS::Pending})) << c.next;
    EXPECT_EQ(list.size(), c.ids.size() + 1);
  }
  std::vector<Todo> list;
  // A non-string subject or a null input still appends an empty pending item with the next id.
  apply_task_tool(list, "TaskCreate", parse(R"({"subject":5})"));
  apply_task_tool(list, "TaskCreate", parse("null"));
  EXPECT_THAT(list, ElementsAre(Todo{"1", "", TS::Pending}, Todo{"2", "", TS::Pending}));
}

// Integer 7 matches id "7", but " 7", 7.0, true and null match nothing. A change touches only the
// first item with the id, while "deleted" removes all of them. An empty status keeps the old one
// but still renames. "blocked", or a numeric status with an empty subject, leaves the item
// unchanged.
TEST(TaskUpdate, Rules) {
  const std::vector<Todo> start = {{"1", "one", TS::Pending}, {"7", "seven", TS::Pending},
                                   {"7", "seven again", TS::Pending}, {"x", "ex", TS::Pending}};
  struct Case {
    const char* input;
    std::vector<Todo> after;
  } cases[] = {
      {R"({"taskId":7,"status":"in_progress"})",
       {{"1", "one", TS::Pending}, {"7", "seven", TS::InProgress}, {"7", "seven again", TS::Pending},
        {"x", "ex", TS::Pending}}},
      {R"({"taskId":"x","status":"completed","subject":"ex done"})",
       {{"1", "one", TS::Pending}, {"7", "seven", TS::Pending}, {"7", "seven again", TS::Pending},
        {"x", "ex done", TS::Completed}}},
      {R"({"taskId":"7","status":"deleted","subject":"ignored"})", {{"1", "one", TS::Pending}, {"x", "ex", TS::Pending}}},
      {R"({"taskId":"1","status":"","subject":"renamed"})",
       {{"1", "renamed", TS::Pending}, {"7", "seven", TS::Pending}, {"7", "seven again", TS::Pending},
        {"x", "ex", TS::Pending}}},
      {R"({"taskId":"1","status":"blocked"})", start},
      {R"({"taskId":"1","status":3,"subject":""})", start},
      // Not in the list, or no usable id: nothing changes.
      {R"({"taskId":"2","status":"deleted"})", start},
      {R"({"taskId":" 7","status":"deleted"})", start},
      {R"({"taskId":7.0,"status":"deleted"})", start},
      {R"({"taskId":true,"status":"deleted"})", start},
      {R"({"taskId":null,"status":"deleted"})", start},
      {R"({"status":"deleted"})", start},
      {"null", start},
  };
  for (const auto& c : cases) {
    auto list = start;
    EXPECT_TRUE(apply_task_tool(list, "TaskUpdate", parse(c.input))) << c.input;
    EXPECT_EQ(list, c.after) << c.input;
  }
}

TEST(ApplyTaskTool, OtherToolsAreLeftAlone) {
  const std::vector<Todo> before = {{"1", "keep", TS::Pending}};
  // Names are matched exactly and case-sensitively. The input holds every field the handlers read,
  // so an unchanged list shows none of them ran.
  for (const char* tool : {"Read", "todowrite", "TaskList", ""}) {
    auto list = before;
    EXPECT_FALSE(apply_task_tool(list, tool, parse(R"({"todos":[],"subject":"x","taskId":"1"})"))) << tool;
    EXPECT_EQ(list, before);
  }
}

TEST(TodoStatus, Names) {
  EXPECT_EQ(todo_status("completed"), TS::Completed);
  EXPECT_EQ(todo_status("in_progress"), TS::InProgress);
  // Only the exact lowercase words are recognised; everything else is Pending.
  for (const char* other : {"pending", "done", "Completed", "in-progress", ""}) EXPECT_EQ(todo_status(other), TS::Pending);
}

TEST(Todos, ReplaysAssistantLinesOfTheMainChain) {
  // Side-chain calls and calls on user lines are ignored; "isMeta" lines are replayed.
  EXPECT_THAT(todos(fs::path(VESH_FIXTURES) / "transcripts" / "claude_todos.jsonl"),
              ElementsAre(Todo{"1", "Write tests", TS::Completed}, Todo{"2", "Fix bug", TS::Completed},
                          Todo{"4", "Meta task, renamed", TS::Pending}, Todo{"5", "", TS::Pending}));
}

TEST(Todos, UnreadableOrCutShortFiles) {
  vesh::testing::TempDir dir;
  EXPECT_TRUE(todos(dir / "missing.jsonl").empty());
  const std::string create =
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"TaskCreate","input":{"subject":"A"}}]}})";
  // The create after the unparsable "{broken" line still applies. The line with byte 0xFF, which
  // never occurs in UTF-8, ends the replay, so the third create is lost.
  auto path = dir.write("t.jsonl", create + "\n{broken\n" + create + "\n\xFF\n" + create + "\n");
  EXPECT_THAT(todos(path), ElementsAre(Todo{"1", "A", TS::Pending}, Todo{"2", "A", TS::Pending}));
}

}  // namespace
}  // namespace vesh::transcript
