/*
 * Turns one agent tool call, given as its tool name and JSON input, into short texts for people:
 * what the call acts on, which files an apply_patch names, and an approval phrase. Shell tools are
 * read through their command, cmd or command-array fields, file tools through their path fields,
 * and patches through their marker lines. The approval wording keeps short commands whole and
 * shortens long ones to their first words.
 */
#include "core/events/wording.h"

#include "core/events/location.h"
#include "core/util/text.h"

#include <array>
#include <ranges>

namespace vesh::event {

namespace {

using json::Value;

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

// The shell tool names; tool_subject also treats Monitor this way, but approval_action does not.
bool is_shell(std::string_view tool) { return is_one_of(tool, {"Bash", "shell", "local_shell", "exec_command"}); }

// A null input gives an empty view, so every helper below accepts null.
std::string_view field(const Value* input, std::string_view key) {
  return input ? json::string_or_empty(*input, key) : std::string_view();
}

// Unlike usable, returns an owned copy.
std::string trimmed(const Value* input, std::string_view key) { return std::string(text::trim(field(input, key))); }

// The trimmed field when it is not blank, else "".
std::string_view usable(const Value* input, std::string_view key) { return text::trim(field(input, key)); }

// Elements that are not strings are skipped, and spaces go only between kept ones: ["ls", 3, "-l"]
// gives "ls -l". A missing or non-array command gives "".
std::string joined_command_array(const Value* input) {
  if (!input || !input->is_object()) return {};
  auto it = input->find("command");
  if (it == input->end() || !it->is_array()) return {};
  std::string out;
  bool first = true;
  for (const Value& e : *it) {
    if (!e.is_string()) continue;
    if (!first) out += ' ';
    out += e.get_ref<const std::string&>();
    first = false;
  }
  return out;
}

// The files named by the patch's marker lines, in order; `first_only` stops at one.
std::vector<std::string> marked_files(const Value* input, bool first_only) {
  std::vector<std::string> files;
  auto command = usable(input, "command");
  constexpr std::array<std::string_view, 3> markers = {"*** Update File: ", "*** Add File: ", "*** Delete File: "};
  std::size_t pos = 0;
  // The condition `<=` lets a command ending in a line feed visit its empty last line; the loop
  // ends by the break once no line feed is left.
  while (pos <= command.size()) {
    std::size_t nl = command.find('\n', pos);
    auto line = command.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Only a line that a line feed ended loses its carriage return.
    if (line.ends_with('\r') && nl != std::string_view::npos) line.remove_suffix(1);
    for (auto marker : markers) {
      if (!line.starts_with(marker)) continue;
      std::string file(text::trim(line.substr(marker.size())));
      // A repeated file keeps only its first place.
      if (std::ranges::find(files, file) == files.end()) files.push_back(std::move(file));
      if (first_only) return files;
      // A line matches one marker at most.
      break;
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return files;
}

std::string file_name_or(const Value* input, std::string_view key, std::string_view otherwise) {
  auto path = usable(input, key);
  if (path.empty()) return std::string(otherwise);
  // Falls back to the whole trimmed path when location::folder_name gives nothing.
  return location::folder_name(std::string(path)).value_or(std::string(path));
}

// The most of one word an action quotes: the wording is spoken and shown in
// banners, and one word of a command can be megabytes long.
constexpr std::size_t kWordLimit = 100;

// The first `count` words of `line`, joined with single spaces, each cut at
// `kWordLimit` characters with "…". Reads no further than those words.
std::string first_words(std::string_view line, std::size_t count) {
  std::string out;
  std::size_t pos = 0, words = 0;
  while (pos < line.size() && words < count) {
    std::size_t start = pos;
    // Whitespace is skipped one scalar at a time, without counting a word.
    if (text::is_white_space(text::next_scalar(line, pos))) continue;
    std::size_t scalars = 1, cut = std::string_view::npos;
    while (pos < line.size()) {
      std::size_t here = pos;
      if (text::is_white_space(text::next_scalar(line, pos))) {
        pos = here;
        break;
      }
      // `scalars` already counts the word's first scalar, so reading the 101st cuts at its start:
      // a 150-scalar word keeps 100 scalars, then "…".
      if (++scalars > kWordLimit) {
        cut = here;
        break;
      }
    }
    // Post-increment puts a space before every word but the first.
    if (words++) out += ' ';
    if (cut == std::string_view::npos) {
      out += line.substr(start, pos - start);
      continue;
    }
    out += line.substr(start, cut - start);
    out += "\u2026";
    // Past the rest of this word.
    while (pos < line.size()) {
      std::size_t here = pos;
      if (text::is_white_space(text::next_scalar(line, pos))) {
        pos = here;
        break;
      }
    }
  }
  return out;
}

std::string command_wording(const Value* input) {
  // Trailing dots are dropped, and a description of dots alone gives "". The first scalar is
  // lowered only when the second is lowercase: "Run tests." gives "run tests", while "API check"
  // stays as it is.
  if (auto description = usable(input, "description"); !description.empty()) {
    while (description.ends_with('.')) description.remove_suffix(1);
    if (description.empty()) return {};
    std::size_t second = 0;
    text::next_scalar(description, second);
    std::size_t after = second;
    bool lower_next = second < description.size() && text::is_lowercase(text::next_scalar(description, after));
    if (!lower_next) return std::string(description);
    return text::to_lower(description.substr(0, second)) + std::string(description.substr(second));
  }
  std::string_view command = usable(input, "command");
  if (command.empty()) command = usable(input, "cmd");
  if (command.empty()) command = "a command";
  auto line = command.substr(0, command.find('\n'));
  // The whole command is kept only when it is one line of at most 60 scalars. Otherwise the first
  // three words of its first line are quoted, so the fallback "a command" gives "run a command".
  if (line.size() == command.size() && text::first_scalars(line, 60).size() == line.size())
    return "run " + std::string(command);
  return "run a command starting with " + first_words(line, 3);
}

std::string spaced(std::string_view s) {
  std::string out(s);
  std::ranges::replace(out, '_', ' ');
  return out;
}

std::string tool_server_wording(std::string_view tool) {
  // Callers must have checked the "mcp__" prefix: "mcp__git_hub__create_issue" gives "use the
  // create issue tool from git hub".
  auto rest = tool.substr(5);  // after "mcp__"
  auto sep = rest.find("__");
  if (sep == std::string_view::npos) return "use a tool from " + std::string(rest);
  return "use the " + spaced(rest.substr(sep + 2)) + " tool from " + spaced(rest.substr(0, sep));
}

}  // namespace

std::string tool_subject(std::string_view tool, const Value* input) {
  if (is_shell(tool) || tool == "Monitor") {
    if (auto c = usable(input, "command"); !c.empty()) return std::string(c);
    if (auto c = usable(input, "cmd"); !c.empty()) return std::string(c);
    // Tried only when both the command and cmd strings are blank.
    return joined_command_array(input);
  }
  if (is_one_of(tool, {"Edit", "Read", "Write", "MultiEdit"})) return trimmed(input, "file_path");
  if (tool == "NotebookEdit") return trimmed(input, "notebook_path");
  if (tool == "Grep" || tool == "Glob") return std::string(usable(input, "pattern"));
  if (tool == "Task" || tool == "Agent") return trimmed(input, "description");
  if (tool == "WebFetch") return trimmed(input, "url");
  if (tool == "WebSearch") return trimmed(input, "query");
  if (tool == "apply_patch") {
    auto files = marked_files(input, true);
    // Stops at the first marked file.
    return files.empty() ? std::string() : std::move(files.front());
  }
  return {};
}

std::vector<std::string> patched_files(const Value* input) { return marked_files(input, false); }

std::string approval_action(std::string_view tool, const Value* input) {
  if (is_shell(tool)) return command_wording(input);
  if (tool == "Edit" || tool == "MultiEdit") return "edit " + file_name_or(input, "file_path", "a file");
  if (tool == "Write") return "write " + file_name_or(input, "file_path", "a file");
  if (tool == "NotebookEdit") return "edit " + file_name_or(input, "notebook_path", "a notebook");
  if (tool == "Task" || tool == "Agent") return "start a subagent";
  if (tool == "WebFetch") return "fetch a web page";
  if (tool == "WebSearch") return "search the web";
  if (tool.starts_with("mcp__")) return tool_server_wording(tool);
  // An empty tool name reads as "continue"; any other unknown name is quoted as it is.
  if (tool.empty()) return "continue";
  return "use " + std::string(tool);
}

}  // namespace vesh::event
