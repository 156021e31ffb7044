/*
 * Builds a digest of the last turn in a Claude Code JSONL transcript: the prompt that began it,
 * the files changed, the commands run, the failed tool results, a tool-call count and the final
 * reply text. claude_turn_digest first reads the whole file without parsing and records the
 * offsets of lines that might be prompts. It then parses those candidates newest first to find the
 * last real prompt, or makes a full pass if it had to drop candidates. From that offset it feeds
 * each later parsed line to a TurnWalker, which maps tool_use ids to labels so that later error
 * results can name their tool. to_json turns the finished digest into a JSON object.
 */
#include "core/events/digest.h"

#include "core/util/jsonl.h"
#include "core/events/location.h"
#include "core/util/text.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace vesh::digest {

namespace {

using json::Value;

const Value* content_of(const Value& line) { return json::at_pointer(line, "/message/content"); }

// A prompt is a user line not flagged isMeta whose content is a non-blank string or an array with
// at least one text element; user lines that hold only tool results fail this test.
bool is_prompt_line(const Value& line) {
  if (json::string_or_empty(line, "type") != "user") return false;
  auto meta = line.find("isMeta");
  if (meta != line.end() && meta->is_boolean() && meta->get<bool>()) return false;
  const Value* content = content_of(line);
  if (!content) return false;
  if (content->is_string()) return !text::is_blank(content->get_ref<const std::string&>());
  if (!content->is_array()) return false;
  return std::ranges::any_of(*content, [](const Value& e) { return json::string_or_empty(e, "type") == "text"; });
}

// The "text" strings of an array's elements joined with single spaces.
std::string joined_texts(const Value& array) {
  std::string out;
  bool first = true;
  for (const Value& e : array) {
    const std::string* t = json::string_member(e, "text");
    if (!t) continue;
    if (!first) out += ' ';
    out += *t;
    first = false;
  }
  return out;
}

// Needs content to be present, which is_prompt_line has already checked for every caller.
std::string prompt_text(const Value& line) {
  const Value* content = content_of(line);
  if (content->is_string()) return truncate(content->get_ref<const std::string&>(), max_prompt);
  return truncate(joined_texts(*content), max_prompt);
}

// The item is dropped once the list holds `cap` entries or already contains it.
void add_unique(std::vector<std::string>& list, std::size_t cap, std::string item) {
  if (list.size() < cap && std::ranges::find(list, item) == list.end()) list.push_back(std::move(item));
}

class TurnWalker {
 public:
  explicit TurnWalker(std::string prompt) { digest_.prompt = std::move(prompt); }

  // Lines whose content is missing or a plain string are ignored.
  void line(const Value& v) {
    const Value* content = content_of(v);
    if (!content || !content->is_array()) return;
    const std::string* type = json::string_member(v, "type");
    if (!type) return;
    if (*type == "assistant") assistant(*content);
    else if (*type == "user") user(*content);
  }

  // Only the kept final reply is truncated, once, at the end.
  TurnDigest finish() && {
    digest_.final_reply = truncate(digest_.final_reply, max_reply);
    return std::move(digest_);
  }

 private:
  // Each assistant message with non-blank text replaces the earlier final reply, so the last such
  // message wins; a message with only tool calls keeps the earlier one. Its texts are trimmed and
  // joined with line feeds.
  void assistant(const Value& content) {
    std::vector<std::string_view> texts;
    for (const Value& e : content) {
      auto type = json::string_or_empty(e, "type");
      if (type == "text") {
        const std::string* t = json::string_member(e, "text");
        if (t && !text::is_blank(*t)) texts.push_back(text::trim(*t));
      } else if (type == "tool_use") {
        tool_use(e);
      }
    }
    if (texts.empty()) return;
    std::string reply;
    for (auto t : texts) {
      if (!reply.empty()) reply += '\n';
      reply += t;
    }
    digest_.final_reply = std::move(reply);
  }

  void tool_use(const Value& e) {
    // The count stops at UINT32_MAX rather than wrapping.
    if (digest_.tool_calls < UINT32_MAX) ++digest_.tool_calls;
    std::string name(json::string_or_empty(e, "name"));
    static const Value null_value;
    auto it = e.find("input");
    const Value& input = it == e.end() ? null_value : *it;
    std::string label;
    if (name == "Bash") {
      label = truncate(text::first_line(json::string_or_empty(input, "command")), max_command_chars);
      add_unique(digest_.commands, max_commands, label);
    } else if (name == "Edit" || name == "Write" || name == "MultiEdit" || name == "NotebookEdit") {
      // NotebookEdit takes its path from "notebook_path", and the other edit tools from
      // "file_path".
      std::string path(json::string_or_empty(input, name == "NotebookEdit" ? "notebook_path" : "file_path"));
      std::string file = location::folder_name(path).value_or(path);
      label = name + " " + file;
      add_unique(digest_.files_changed, max_files, std::move(file));
    } else {
      label = name;
    }
    // The label is stored under the tool_use id so that a later error result can name the call; a
    // repeated id overwrites the label.
    if (const std::string* id = json::string_member(e, "id")) labels_[*id] = std::move(label);
  }

  // Only tool_result elements whose is_error is boolean true count; an id with no stored label is
  // shown as "a tool", and collection stops at max_failures.
  void user(const Value& content) {
    for (const Value& e : content) {
      if (digest_.failures.size() >= max_failures) return;
      if (json::string_or_empty(e, "type") != "tool_result") continue;
      auto err = e.find("is_error");
      if (err == e.end() || !err->is_boolean() || !err->get<bool>()) continue;
      auto label_it = labels_.find(std::string(json::string_or_empty(e, "tool_use_id")));
      std::string label = label_it == labels_.end() ? "a tool" : label_it->second;
      std::string output;
      auto c = e.find("content");
      if (c != e.end() && c->is_string()) output = c->get<std::string>();
      else if (c != e.end() && c->is_array()) output = joined_texts(*c);
      digest_.failures.push_back(label + ": " + truncate(text::collapse_white_space(output), max_failure_chars));
    }
  }

  TurnDigest digest_;
  std::unordered_map<std::string, std::string> labels_;
};

// A prompt line has "type":"user", so its text holds `"user"` literally or
// through a \u escape; other lines need no parsing to be ruled out.
bool may_be_prompt(std::string_view line) {
  return line.find("\"user\"") != std::string_view::npos || line.find("\\u") != std::string_view::npos;
}

// Candidates kept from the first pass; past this many, the oldest are dropped
// and a full pass finds the prompt should none of the kept ones qualify.
constexpr std::size_t kMaxCandidates = 1 << 15;
constexpr std::size_t kReadBuffer = 1 << 16;

// Parses the candidates newest first and returns the first real prompt; a failed seek ends the
// search, and an unreadable line is skipped.
std::optional<std::uint64_t> last_prompt_among(jsonl::LineReader& reader, const std::deque<std::uint64_t>& candidates) {
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    if (!reader.seek(*it)) return std::nullopt;
    auto line = reader.next();
    if (!line) continue;
    auto v = json::parse(*line);
    if (v && is_prompt_line(*v)) return *it;
  }
  return std::nullopt;
}

// Parses only the lines that pass may_be_prompt and keeps the offset of the last real prompt.
std::optional<std::uint64_t> last_prompt_by_full_pass(jsonl::LineReader& reader) {
  std::optional<std::uint64_t> found;
  if (!reader.seek(0)) return found;
  for (;;) {
    std::uint64_t at = reader.offset();
    auto line = reader.next();
    if (!line) break;
    if (!may_be_prompt(*line)) continue;
    auto v = json::parse(*line);
    if (v && is_prompt_line(*v)) found = at;
  }
  return found;
}

}  // namespace

std::string truncate(std::string_view s, std::size_t max) { return text::truncate(s, max); }

std::optional<TurnDigest> claude_turn_digest(const std::filesystem::path& transcript) {
  // The turn is at the end of a file that can be hundreds of megabytes: find
  // the lines that might start it without parsing, then parse from the last
  // real prompt on. The reader's UTF-8 check still covers every line read.
  auto reader = jsonl::LineReader::open(transcript, kReadBuffer);
  if (!reader) return std::nullopt;
  std::deque<std::uint64_t> candidates;
  bool dropped = false;
  for (;;) {
    std::uint64_t at = reader->offset();
    auto line = reader->next();
    if (!line) break;
    if (!may_be_prompt(*line)) continue;
    // The deque holds at most kMaxCandidates offsets; `dropped` records that older ones were lost.
    if (candidates.size() == kMaxCandidates) {
      candidates.pop_front();
      dropped = true;
    }
    candidates.push_back(at);
  }

  auto start = last_prompt_among(*reader, candidates);
  // The full pass runs only when candidates were dropped; otherwise every possible prompt was
  // already tried, and a miss means the file has none.
  if (!start && dropped) start = last_prompt_by_full_pass(*reader);
  if (!start || !reader->seek(*start)) return std::nullopt;

  std::optional<TurnWalker> walker;
  // Each line from the prompt to the end of the file is parsed, and unparseable lines are skipped.
  while (auto line = reader->next()) {
    auto v = json::parse(*line);
    if (!v) continue;
    if (walker) {
      walker->line(*v);
    } else {
      if (!is_prompt_line(*v)) return std::nullopt;  // the file changed under us
      walker.emplace(prompt_text(*v));
    }
  }
  // A walker exists only if a parsed prompt line was found at the start offset.
  if (!walker) return std::nullopt;
  return std::move(*walker).finish();
}

// Each digest field becomes a member of the same name.
json::Value to_json(const TurnDigest& d) {
  json::Value v = json::Value::object();
  v["prompt"] = d.prompt;
  v["files_changed"] = d.files_changed;
  v["commands"] = d.commands;
  v["failures"] = d.failures;
  v["tool_calls"] = d.tool_calls;
  v["final_reply"] = d.final_reply;
  return v;
}

}  // namespace vesh::digest
