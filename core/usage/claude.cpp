// Claude Code transcripts: one priced Msg per model response, with the
// session's id, folder, branch, model and title.
#include "core/util/text.h"
#include "core/usage/detail.h"

#include <limits>

namespace vesh::usage {

namespace detail {

namespace {

// Everything that spans lines is in the progress or the summary's totals, so
// that reading can go on from any line end.
class ClaudeFile {
 public:
  using Progress = ClaudeProgress;

  ClaudeFile() = default;
  // Picks up an earlier read's totals and progress, seen keys included, so a response repeated
  // across the two parts is still caught.
  ClaudeFile(FileSummary totals, Progress progress) : out_(std::move(totals)), p_(std::move(progress)) {}

  void line(element root) {
    auto time = line_time(root);
    if (time) {
      p_.earliest = std::min(p_.earliest, *time);
      p_.latest = std::max(p_.latest, *time);
    }
    // The session id comes from the first line that has one, while folder and branch follow the
    // last non-empty value; a branch of "HEAD" is passed over, keeping the last other name.
    if (p_.session_id.empty()) p_.session_id = string_or_empty(root, "sessionId");
    if (auto cwd = string_or_empty(root, "cwd"); !cwd.empty()) p_.cwd = cwd;
    if (auto branch = string_or_empty(root, "gitBranch"); !branch.empty() && branch != "HEAD") p_.branch = branch;

    auto type = string_or_empty(root, "type");
    if (type == "assistant") response(root, time);
    else if (type == "user") prompt(root);
    else if (type == "last-prompt") p_.last_prompt_title = title_from(string_or_empty(root, "lastPrompt"));
  }

  // The file counts when it holds a counted response with a time.
  Finished<Progress> finish(const std::filesystem::path& path) && {
    out_.id = p_.session_id.empty() ? file_stem(path) : p_.session_id;
    out_.agent = Agent::ClaudeCode;
    out_.project = folder(p_.cwd);
    out_.cwd = p_.cwd;
    out_.branch = p_.branch;
    // Title order: the first user prompt, then the last-prompt line, then the project folder.
    if (p_.title) out_.title = *p_.title;
    else if (p_.last_prompt_title) out_.title = *p_.last_prompt_title;
    else out_.title = "Session in " + out_.project;
    // With no timed line, earliest is still the maximum and latest is 0, so both times are 0;
    // lines at 1000 and 5000 give started 1000 and last 5000.
    out_.started_ms = p_.earliest == std::numeric_limits<std::int64_t>::max() ? p_.latest : p_.earliest;
    out_.last_ms = p_.latest;
    out_.messages = static_cast<std::uint32_t>(std::min<std::size_t>(out_.msgs.size(), UINT32_MAX));
    out_.transcript_path = text::lossy_utf8(path.native());
    const bool counted = !out_.msgs.empty();
    return {std::move(out_), counted, std::move(p_)};
  }

 private:
  void response(element root, std::optional<std::int64_t> time) {
    auto message = member(root, "message");
    if (!message || !member(*message, "usage")) return;

    std::string_view message_id = string_or_empty(*message, "id");
    std::string_view request_id = string_or_empty(root, "requestId");
    // The message id is preferred over the request id. Duplicates in the file are caught by
    // hashing this one id alone, while the key kept below for comparing files hashes both ids.
    std::string_view key = !message_id.empty() ? message_id : request_id;
    // The key stays taken even when the line is passed over below.
    if (!key.empty() && !p_.seen.insert(response_key(key, {}))) return;

    std::string_view model = string_or_empty(*message, "model");
    // A response without a model, or with one starting with '<', adds no tokens or cost, and the
    // model field keeps the last counted one.
    if (model.empty() || model.starts_with('<')) return;
    out_.model.assign(model);

    auto usage = member(*message, "usage");
    Tokens t{count_or_zero(*usage, "input_tokens"), count_or_zero(*usage, "output_tokens"),
             count_or_zero(*usage, "cache_read_input_tokens"), count_or_zero(*usage, "cache_creation_input_tokens")};
    // The price table is looked up again only when the model changes.
    double cost = claude_cost(prices_.of(model), t);
    out_.tokens += t;
    out_.cost_usd += cost;

    // Untimed responses still add to tokens and cost but go to their own list; a key's index and
    // timed flag say which list and entry it names. Responses with neither id get no key.
    auto& list = time ? out_.msgs : out_.untimed;
    if (!key.empty()) {
      ResponseKey k = response_key(message_id, request_id);
      k.index = static_cast<std::uint32_t>(list.size());
      k.timed = time.has_value();
      out_.response_keys.push_back(k);
    }
    list.push_back({t, time.value_or(0), cost});
  }

  void prompt(element root) {
    if (p_.title) return;
    // Meta user lines never give the title.
    if (auto meta = member(root, "isMeta"); meta && meta->is_bool() && meta->get_bool().value_unsafe()) return;
    auto message = member(root, "message");
    auto content = message ? member(*message, "content") : std::nullopt;
    if (!content) return;
    std::string_view s;
    simdjson::dom::array items;
    // simdjson's get returns an error code, so a false result means success. Content is either a
    // plain string or an array whose first text item that yields a title wins.
    if (!content->get(s)) {
      p_.title = title_from(s);
    } else if (!content->get(items)) {
      for (element item : items) {
        if (string_or_empty(item, "type") != "text") continue;
        if ((p_.title = title_from(string_or_empty(item, "text")))) break;
      }
    }
  }

  FileSummary out_;
  Progress p_;
  PriceMemo prices_{claude_prices};
};

}  // namespace

FileRead read_claude(const std::filesystem::path& path, JsonLines& lines, const FileRead* before) {
  return read_file<ClaudeFile>(path, lines, before);
}

}  // namespace detail

std::optional<FileSummary> parse_claude(const std::filesystem::path& path) {
  detail::JsonLines lines;
  auto read = detail::read_claude(path, lines);
  // None when the file cannot be opened or holds no timed response.
  if (!read.summary) return std::nullopt;
  return *read.summary;
}

}  // namespace vesh::usage
