/*
 * Tests two wording functions. tool_subject picks the string a tool call is about, and
 * approval_action phrases what an approval would let the agent do. Each Call row holds a tool
 * name, its input as JSON text and the expected string. An empty input text is passed as a null
 * pointer, unlike "{}", which is an empty object. expect_subjects and expect_actions run a list of
 * rows and print the tool and input on any mismatch. Across both functions tool names are matched
 * exactly and fields of the wrong JSON type count as absent.
 */
#include "core/events/wording.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vesh::event {
namespace {

// A tool call given as its name and its input's JSON text; an empty text means
// the call carries no input at all.
struct Call {
  std::string_view tool;
  std::string_view input;
  std::string_view expected;
};

std::optional<json::Value> input_of(std::string_view text) {
  // Empty text means no input at all, as distinct from an empty object; text that fails to parse
  // is reported and then also treated as no input.
  if (text.empty()) return std::nullopt;
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? std::optional(*v) : std::nullopt;
}

std::string subject(const Call& c) {
  auto input = input_of(c.input);
  // &*input points into the local optional, which lives until this function returns and so
  // outlasts the call.
  return tool_subject(c.tool, input ? &*input : nullptr);
}

std::string action(const Call& c) {
  auto input = input_of(c.input);
  return approval_action(c.tool, input ? &*input : nullptr);
}

void expect_subjects(std::initializer_list<Call> calls) {
  for (const Call& c : calls) EXPECT_EQ(subject(c), c.expected) << c.tool << " " << c.input;
}

void expect_actions(std::initializer_list<Call> calls) {
  for (const Call& c : calls) EXPECT_EQ(action(c), c.expected) << c.tool << " " << c.input;
}

// Shell tools read "command", then "cmd", each trimmed, skipping blanks and non-strings. An array
// "command" is joined with single spaces, dropping non-strings without trimming: "a", 1, null, " b
// " gives "a" + " " + " b " = "a  b ". An array under "cmd" and any non-object input give "".
TEST(ToolSubject, ShellToolsPreferCommandThenCmdThenArray) {
  expect_subjects({
      {"Bash", R"({"command":"  ls -la \n"})", "ls -la"},
      {"Bash", R"({"command":"ls","cmd":"pwd"})", "ls"},
      {"Bash", R"({"command":" \t ","cmd":" make "})", "make"},
      {"Bash", R"({"command":7,"cmd":"make"})", "make"},
      {"local_shell", R"({"cmd":"pwd"})", "pwd"},
      {"exec_command", R"({"cmd":"git status"})", "git status"},
      {"Monitor", R"({"command":"tail -f app.log"})", "tail -f app.log"},
      {"shell", R"({"command":["bash","-lc","echo hi"]})", "bash -lc echo hi"},
      // Non-strings are skipped and the elements are not trimmed.
      {"shell", R"({"command":["a",1,null," b "]})", "a  b "},
      {"shell", R"({"command":"  ","cmd":"  "})", ""},
      {"shell", R"({"command":[]})", ""},
      {"shell", R"({"cmd":["ls"]})", ""},
      {"Bash", R"({})", ""},
      {"Bash", R"(["ls"])", ""},
      {"Bash", "", ""},
  });
}

// Each tool reads one field: file_path, notebook_path, pattern, description, url or query. The
// value is trimmed, including U+00A0, and a field under another name is ignored. In the Grep row,
// JSON "\\(" is the same text as the C++ literal "\\(".
TEST(ToolSubject, FileAndQueryToolsTrimTheirField) {
  expect_subjects({
      {"Edit", R"({"file_path":" /src/app/main.rs "})", "/src/app/main.rs"},
      {"Read", R"({"file_path":"README.md"})", "README.md"},
      {"Write", R"({"file_path":"notes.txt"})", "notes.txt"},
      {"MultiEdit", R"({"file_path":"a/b.c"})", "a/b.c"},
      {"Edit", R"({"path":"a.rs"})", ""},
      {"Edit", R"({"file_path":"   "})", ""},
      {"Edit", R"({"file_path":3})", ""},
      {"NotebookEdit", R"({"notebook_path":" nb/a.ipynb"})", "nb/a.ipynb"},
      {"NotebookEdit", R"({"file_path":"a.ipynb"})", ""},
      {"Grep", R"({"pattern":"  TODO\\(me\\) "})", "TODO\\(me\\)"},
      {"Grep", R"({"pattern":" \u00A0 "})", ""},
      {"Glob", R"({"pattern":"**/*.rs"})", "**/*.rs"},
      {"Task", R"({"description":" Find the leak "})", "Find the leak"},
      {"Agent", R"({"description":"Review"})", "Review"},
      {"WebFetch", R"({"url":" https://example.org/a "})", "https://example.org/a"},
      {"WebSearch", R"({"query":"ICU lower case"})", "ICU lower case"},
      {"WebSearch", "", ""},
  });
}

// The subject comes from the first line that opens exactly with an Update, Add or Delete File
// marker and its single space, and the name is trimmed, CR included. No Begin Patch line is needed
// and Move markers never count. Only a string "command" is read.
TEST(ToolSubject, ApplyPatchGivesTheFirstMarkedFile) {
  expect_subjects({
      {"apply_patch", R"({"command":"*** Begin Patch\n*** Update File: src/main.rs\n@@\n-a\n+b\n*** End Patch"})",
       "src/main.rs"},
      {"apply_patch", R"({"command":"*** Begin Patch\n*** Add File: docs/new file.md\n+x"})", "docs/new file.md"},
      {"apply_patch", R"({"command":"*** Begin Patch\n*** Delete File: old.txt"})", "old.txt"},
      {"apply_patch", R"({"command":"*** Begin Patch\r\n*** Update File:  spaced.rs \r\n@@"})", "spaced.rs"},
      {"apply_patch", R"({"command":"*** Delete File: first.rs\n*** Update File: second.rs"})", "first.rs"},
      // A marker must open its line and keep its one space.
      {"apply_patch", R"({"command":"*** Begin Patch\n  *** Update File: indented.rs\n*** Add File: b.rs"})", "b.rs"},
      {"apply_patch", R"({"command":"*** Begin Patch\n***Update File: a.rs\n*** Update File:b.rs"})", ""},
      {"apply_patch", R"({"command":"*** Begin Patch\n*** Move to: a.rs\n*** End Patch"})", ""},
      {"apply_patch", R"({"command":["apply_patch","*** Update File: a.rs"]})", ""},
      {"apply_patch", R"({"cmd":"*** Update File: a.rs"})", ""},
      {"apply_patch", "", ""},
  });
}

TEST(ToolSubject, NamesAreMatchedExactly) {
  expect_subjects({
      {"bash", R"({"command":"ls"})", ""},
      {"EDIT", R"({"file_path":"a.rs"})", ""},
      {"Apply_patch", R"({"command":"*** Add File: a.rs"})", ""},
      {"Bash ", R"({"command":"ls"})", ""},
      {"TodoWrite", R"({"command":"ls","file_path":"a"})", ""},
      {"", R"({"command":"ls"})", ""},
  });
}

TEST(ApprovalAction, ShellCommandsAreRunWhenShortAndOnOneLine) {
  // 18 characters of "git log --oneline " plus 42 x make exactly 60, the longest command quoted
  // whole.
  const std::string sixty = "git log --oneline " + std::string(42, 'x');
  const std::string sixty_one = sixty + "y";
  // Sixty characters but 115 bytes: the limit counts characters.
  std::string accented = "echo ";
  // 5 + 55 = 60 characters but 5 + 110 = 115 bytes; one more é tips it to 61, and as the command
  // has only two words the fallback quotes it whole.
  for (int i = 0; i < 55; ++i) accented += "\u00E9";
  ASSERT_EQ(sixty.size(), 60u);

  auto command = [](const std::string& c) { return json::Value{{"command", c}}; };
  for (const auto& [cmd, expected] : std::initializer_list<std::pair<std::string, std::string>>{
           {sixty, "run " + sixty},
           {sixty_one, "run a command starting with git log --oneline"},
           {accented, "run " + accented},
           {accented + "\u00E9", "run a command starting with echo " + accented.substr(5) + "\u00E9"},
       }) {
    auto input = command(cmd);
    EXPECT_EQ(approval_action("Bash", &input), expected) << cmd;
  }
}

// A word is quoted up to 100 characters: the action is spoken and shown, and
// one word of a command can be megabytes long.
TEST(ApprovalAction, LongWordsAreCutInTheWording) {
  // 120 two-byte characters cut to 100 characters, showing the cut counts characters and never
  // splits one.
  std::string accented;
  for (int i = 0; i < 120; ++i) accented += "\u00E9";
  std::string accented_cut;
  for (int i = 0; i < 100; ++i) accented_cut += "\u00E9";
  const std::string hundred(100, 'x');
  auto command = [](const std::string& c) { return json::Value{{"command", c}}; };
  // An 8 MiB word and a 101-character word are cut with U+2026; a word of exactly 100 stays whole.
  // Tabs and doubled spaces separate words, which are rejoined with single spaces, and at most
  // three are quoted.
  for (const auto& [cmd, expected] : std::initializer_list<std::pair<std::string, std::string>>{
           {"echo " + std::string(8 << 20, 'x'), "run a command starting with echo " + hundred + "\u2026"},
           {std::string(101, 'x').append(" b c d"), "run a command starting with " + hundred + "\u2026 b c"},
           {hundred + " b c d", "run a command starting with " + hundred + " b c"},
           {"a " + accented + "  c\nd", "run a command starting with a " + accented_cut + "\u2026 c"},
           {"a " + std::string(300, 'y') + "\tz w", "run a command starting with a " + std::string(100, 'y') + "\u2026 z"},
       }) {
    auto input = command(cmd);
    EXPECT_EQ(approval_action("Bash", &input), expected) << cmd.substr(0, 80);
  }
}

// Words split on runs of whitespace, including U+3000 and U+00A0, and rejoin with single spaces.
// "command" is preferred to "cmd" unless blank. An array command, a blank command or no input
// gives the bare "run a command".
TEST(ApprovalAction, CommandWordingFallsBackToTheFirstThreeWords) {
  expect_actions({
      {"Bash", R"({"command":"npm test"})", "run npm test"},
      {"Bash", R"({"command":"  npm test \n"})", "run npm test"},
      // Any line feed leads to the first words, however short the line.
      {"Bash", R"({"command":"cd src\nmake"})", "run a command starting with cd src"},
      {"Bash", R"({"command":"make\r\nmake install"})", "run a command starting with make"},
      {"Bash", R"({"command":"ls  -la \t /tmp   extra words\nnext"})", "run a command starting with ls -la /tmp"},
      {"Bash", R"({"command":"a\u3000b\u00A0c d\ne"})", "run a command starting with a b c"},
      {"shell", R"({"command":"echo hi","cmd":"pwd"})", "run echo hi"},
      {"local_shell", R"({"command":" ","cmd":"pwd"})", "run pwd"},
      {"exec_command", R"({"cmd":"cargo build"})", "run cargo build"},
      // Codex's array command has a subject but is not worded.
      {"shell", R"({"command":["bash","-lc","ls"]})", "run a command"},
      {"Bash", R"({"command":"   "})", "run a command"},
      {"Bash", R"({})", "run a command"},
      {"Bash", "", "run a command"},
  });
}

// A non-blank string description replaces the command. It is trimmed, then trailing full stops are
// removed, then its first character is lower-cased only if the second is lower case, so "PR" and
// "A b" stay. "  Build it. .  " trims to "Build it. .", loses its final stop to become "Build it.
// " and is not trimmed again. A description of only stops gives "" rather than falling back.
TEST(ApprovalAction, DescriptionsLoseFinalFullStopsAndACapitalBeforeLowerCase) {
  expect_actions({
      {"Bash", R"({"description":"Run the tests.","command":"npm test"})", "run the tests"},
      {"Bash", R"({"description":"List files...","command":"ls"})", "list files"},
      {"Bash", R"({"description":"\u00C9diter le fichier."})", "\u00E9diter le fichier"},
      // The lower-case mapping of capital I with dot is two characters.
      {"Bash", R"({"description":"\u0130nstall it"})", "i\u0307nstall it"},
      {"Bash", R"({"description":"PR checks."})", "PR checks"},
      {"Bash", R"({"description":"X"})", "X"},
      {"Bash", R"({"description":"X."})", "X"},
      {"Bash", R"({"description":"A b"})", "A b"},
      {"Bash", R"({"description":"already lower."})", "already lower"},
      {"Bash", R"({"description":"Stop. Then go."})", "stop. Then go"},
      // Trimmed first, stops removed after, nothing trimmed again.
      {"Bash", R"({"description":"  Build it. .  "})", "build it. "},
      {"Bash", R"({"description":"...","command":"ls"})", ""},
      {"Bash", R"({"description":" . "})", ""},
      {"Bash", R"({"description":"   ","command":"ls"})", "run ls"},
      {"Bash", R"({"description":5,"command":"ls"})", "run ls"},
      {"shell", R"({"description":"Check the build.","command":["make"]})", "check the build"},
  });
}

// The verb is followed by the last path component after trimming: a trailing slash is ignored
// ("src/lib/" gives "lib"), while "/" and "src/.." stay whole. A missing or unusable field gives
// "edit a file", "write a file" or "edit a notebook".
TEST(ApprovalAction, FileToolsNameTheFileOnly) {
  expect_actions({
      {"Edit", R"({"file_path":"/home/me/src/app/main.rs"})", "edit main.rs"},
      {"Edit", R"({"file_path":" src/lib/ "})", "edit lib"},
      {"Edit", R"({"file_path":"/"})", "edit /"},
      {"Edit", R"({"file_path":"src/.."})", "edit src/.."},
      {"Edit", R"({"file_path":"   "})", "edit a file"},
      {"Edit", "", "edit a file"},
      {"MultiEdit", R"({"file_path":"a/b.txt"})", "edit b.txt"},
      {"MultiEdit", R"({})", "edit a file"},
      {"Write", R"({"file_path":"docs/notes.md"})", "write notes.md"},
      {"Write", R"({"file_path":1})", "write a file"},
      {"NotebookEdit", R"({"notebook_path":"/n/analysis.ipynb"})", "edit analysis.ipynb"},
      {"NotebookEdit", R"({"file_path":"/n/analysis.ipynb"})", "edit a notebook"},
  });
}

// Task, Agent, WebFetch and WebSearch get fixed phrases whatever their input. An mcp__server__tool
// name has underscores turned into spaces in both parts, so "a__b" becomes "a  b". A name with no
// tool part keeps its server text unchanged, and an empty name gives "continue".
TEST(ApprovalAction, FixedPhrasesAndToolServers) {
  expect_actions({
      {"Task", R"({"description":"Find it"})", "start a subagent"},
      {"Agent", "", "start a subagent"},
      {"WebFetch", R"({"url":"https://example.org"})", "fetch a web page"},
      {"WebSearch", R"({"query":"x"})", "search the web"},
      {"mcp__issue_tracker__list_open_issues", "", "use the list open issues tool from issue tracker"},
      {"mcp__issue_tracker", "", "use a tool from issue_tracker"},
      {"mcp__srv__a__b", "", "use the a  b tool from srv"},
      {"mcp__", "", "use a tool from "},
      {"", R"({"command":"ls"})", "continue"},
  });
}

// Any other name gives "use <name>", even tools that do have a subject, such as Read and Monitor,
// and miscased known names.
TEST(ApprovalAction, OtherNamesAreUsedByName) {
  expect_actions({
      {"Read", R"({"file_path":"a.rs"})", "use Read"},
      {"Grep", R"({"pattern":"x"})", "use Grep"},
      {"Glob", R"({"pattern":"*"})", "use Glob"},
      {"Monitor", R"({"command":"tail -f log"})", "use Monitor"},
      {"apply_patch", R"({"command":"*** Update File: a.rs"})", "use apply_patch"},
      {"bash", R"({"command":"ls"})", "use bash"},
      {"EDIT", R"({"file_path":"a.rs"})", "use EDIT"},
      {"MCP__srv__tool", "", "use MCP__srv__tool"},
      {"AskUserQuestion", "", "use AskUserQuestion"},
  });
}

}  // namespace
}  // namespace vesh::event
