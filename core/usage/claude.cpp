// Claude Code transcripts: one priced Msg per model response, with the
// session's id, folder, branch, model and title.
#include "core/util/text.h"
#include "core/usage/detail.h"

#include <limits>
#include <unordered_set>

namespace vesh::usage {

namespace detail {

namespace {

class ClaudeFile {
 public:
  void line(element root) {
    auto time = line_time(root);
    if (time) {
      earliest_ = std::min(earliest_, *time);
      latest_ = std::max(latest_, *time);
    }
    if (session_id_.empty()) session_id_ = string_or_empty(root, "sessionId");
    if (auto cwd = string_or_empty(root, "cwd"); !cwd.empty()) cwd_ = cwd;
    if (auto branch = string_or_empty(root, "gitBranch"); !branch.empty() && branch != "HEAD") branch_ = branch;

    auto type = string_or_empty(root, "type");
    if (type == "assistant") response(root, time);
    else if (type == "user") prompt(root);
    else if (type == "last-prompt") last_prompt_title_ = title_from(string_or_empty(root, "lastPrompt"));
  }

  std::optional<FileSummary> finish(const std::filesystem::path& path) && {
    if (out_.msgs.empty()) return std::nullopt;
    out_.id = session_id_.empty() ? file_stem(path) : std::move(session_id_);
    out_.agent = Agent::ClaudeCode;
    out_.project = folder(cwd_);
    out_.cwd = std::move(cwd_);
    out_.branch = std::move(branch_);
    if (title_) out_.title = std::move(*title_);
    else if (last_prompt_title_) out_.title = std::move(*last_prompt_title_);
    else out_.title = "Session in " + out_.project;
    out_.started_ms = earliest_ == std::numeric_limits<std::int64_t>::max() ? latest_ : earliest_;
    out_.last_ms = latest_;
    out_.messages = static_cast<std::uint32_t>(std::min<std::size_t>(out_.msgs.size(), UINT32_MAX));
    out_.transcript_path = text::lossy_utf8(path.native());
    return std::move(out_);
  }

 private:
  void response(element root, std::optional<std::int64_t> time) {
    auto message = member(root, "message");
    if (!message || !member(*message, "usage")) return;

    std::string_view message_id = string_or_empty(*message, "id");
    std::string_view request_id = string_or_empty(root, "requestId");
    std::string_view key = !message_id.empty() ? message_id : request_id;
    // The key stays taken even when the line is passed over below.
    if (!key.empty() && !seen_.emplace(key).second) return;

    std::string_view model = string_or_empty(*message, "model");
    if (model.empty() || model.starts_with('<')) return;
    out_.model.assign(model);

    auto usage = member(*message, "usage");
    Tokens t{count_or_zero(*usage, "input_tokens"), count_or_zero(*usage, "output_tokens"),
             count_or_zero(*usage, "cache_read_input_tokens"), count_or_zero(*usage, "cache_creation_input_tokens")};
    double cost = claude_cost(prices_.of(model), t);
    out_.tokens += t;
    out_.cost_usd += cost;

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
    if (title_) return;
    if (auto meta = member(root, "isMeta"); meta && meta->is_bool() && meta->get_bool().value_unsafe()) return;
    auto message = member(root, "message");
    auto content = message ? member(*message, "content") : std::nullopt;
    if (!content) return;
    std::string_view s;
    simdjson::dom::array items;
    if (!content->get(s)) {
      title_ = title_from(s);
    } else if (!content->get(items)) {
      for (element item : items) {
        if (string_or_empty(item, "type") != "text") continue;
        if ((title_ = title_from(string_or_empty(item, "text")))) break;
      }
    }
  }

  FileSummary out_;
  std::string session_id_, cwd_;
  std::optional<std::string> branch_, title_, last_prompt_title_;
  std::unordered_set<std::string> seen_;
  PriceMemo prices_{claude_prices};
  std::int64_t earliest_ = std::numeric_limits<std::int64_t>::max(), latest_ = 0;
};

}  // namespace

std::optional<FileSummary> parse_claude(const std::filesystem::path& path, JsonLines& reader) {
  ClaudeFile file;
  reader.each(path, [&](element root) { file.line(root); });
  return std::move(file).finish(path);
}

}  // namespace detail

std::optional<FileSummary> parse_claude(const std::filesystem::path& path) {
  detail::JsonLines reader;
  return detail::parse_claude(path, reader);
}

}  // namespace vesh::usage
