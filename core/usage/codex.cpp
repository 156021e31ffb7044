// Codex session logs: responses from the running token totals, and the rate
// limits the Codex service reported.
#include "core/util/text.h"
#include "core/usage/detail.h"

#include <limits>

namespace vesh::usage {

namespace detail {

namespace {

// "resets_at" below this is in seconds, from it on in milliseconds.
constexpr std::int64_t kMillisecondsFrom = 10'000'000'000;

LimitWindow read_window(std::optional<element> window) {
  LimitWindow w;
  if (!window) return w;
  if (auto at = member(*window, "resets_at"); at && at->is_int64()) {
    std::int64_t v = at->get_int64().value_unsafe();
    // 1700000000 is below the threshold, so it becomes 1700000000000, saturating on overflow;
    // 1700000000000 is kept as it is.
    w.resets_at_ms = v < kMillisecondsFrom ? sat_mul(v, 1000) : v;
  }
  if (auto used = member(*window, "used_percent"); used && used->is_number()) {
    double d = 0;
    if (!used->get_double().get(d)) w.used_percent = d;
  }
  return w;
}

// Everything that spans lines is in the progress or the summary's totals, so
// that reading can go on from any line end.
class CodexFile {
 public:
  using Progress = CodexProgress;

  CodexFile() = default;
  CodexFile(FileSummary totals, Progress progress) : out_(std::move(totals)), p_(std::move(progress)) {}

  void line(element root) {
    auto time = line_time(root);
    if (time) {
      p_.earliest = std::min(p_.earliest, *time);
      p_.latest = std::max(p_.latest, *time);
    }
    auto type = string_or_empty(root, "type");
    auto payload = object_at(root, "payload");
    if (!payload) {
      if (type == "session_meta") p_.session_id.clear();  // every such line sets the id anew
      return;
    }
    element p = *payload;
    auto kind = string_or_empty(p, "type");

    if (type == "session_meta") {
      // "id" is preferred over "session_id"; when both are missing the id stays empty and finish
      // uses the file stem.
      p_.session_id = string_or_empty(p, "id");
      if (p_.session_id.empty()) p_.session_id = string_or_empty(p, "session_id");
      if (auto cwd = string_or_empty(p, "cwd"); !cwd.empty()) p_.cwd = cwd;
    } else if (type == "turn_context") {
      // Model and folder follow the latest turn_context, so each token_count is priced by the
      // model in force when it was written.
      if (auto model = string_or_empty(p, "model"); !model.empty()) p_.model = model;
      if (auto cwd = string_or_empty(p, "cwd"); !cwd.empty()) p_.cwd = cwd;
    } else if (type == "event_msg" && kind == "user_message") {
      // Both kinds of user message set the title only while none is set, so the earlier one in the
      // file wins.
      if (!p_.title) p_.title = title_from(string_or_empty(p, "message"));
    } else if (type == "response_item" && kind == "message" && string_or_empty(p, "role") == "user") {
      user_item(p);
    } else if (type == "event_msg" && kind == "token_count") {
      tokens(p, time);
      limits(p, time);
    }
  }

  // The file counts when it holds a timed response or rate limits.
  Finished<Progress> finish(const std::filesystem::path& path) && {
    out_.id = p_.session_id.empty() ? file_stem(path) : p_.session_id;
    out_.agent = Agent::Codex;
    out_.project = folder(p_.cwd);
    out_.cwd = p_.cwd;
    // Judged by the last model seen: a review model's title overrides any prompt title.
    if (p_.model.find("auto-review") != std::string::npos) out_.title = "Automatic review";
    else if (p_.title) out_.title = *p_.title;
    else out_.title = "Session in " + out_.project;
    out_.model = p_.model;
    out_.started_ms = p_.earliest == std::numeric_limits<std::int64_t>::max() ? p_.latest : p_.earliest;
    out_.last_ms = p_.latest;
    out_.messages = static_cast<std::uint32_t>(std::min<std::size_t>(out_.msgs.size(), UINT32_MAX));
    out_.transcript_path = text::lossy_utf8(path.native());
    // A file with rate limits but no timed response still counts, so its limits are kept.
    const bool counted = !out_.msgs.empty() || out_.codex_limits;
    return {std::move(out_), counted, std::move(p_)};
  }

 private:
  void user_item(element p) {
    if (p_.title) return;
    simdjson::dom::array content;
    if (auto c = member(p, "content"); !c || c->get(content)) return;
    for (element item : content)
      if ((p_.title = title_from(string_or_empty(item, "text")))) return;
  }

  void tokens(element p, std::optional<std::int64_t> time) {
    auto info = object_at(p, "info");
    if (!info) return;
    auto totals = member(*info, "total_token_usage");
    std::uint64_t total = totals ? count_or_zero(*totals, "total_tokens") : 0;
    // The running total repeats when an event is logged again without new usage: totals 100, 100,
    // 250 count the first and third. A first event with total 0 is skipped too, since last_total
    // starts at 0.
    if (total == p_.last_total) return;  // figures already counted
    auto last = object_at(*info, "last_token_usage");
    // Without per-response figures the total is remembered but nothing is counted.
    if (!last) {
      p_.last_total = total;
      return;
    }
    std::uint64_t cached = count_or_zero(*last, "cached_input_tokens");
    std::uint64_t input = count_or_zero(*last, "input_tokens");
    // Input here includes cached tokens, so the cached part is taken off: input 1200 with 1000
    // cached gives 200, and more cached than input gives 0 instead of wrapping.
    Tokens t{input > cached ? input - cached : 0, count_or_zero(*last, "output_tokens"), cached,
             count_or_zero(*last, "cache_write_input_tokens")};
    double cost = codex_cost(prices_.of(p_.model), t);
    out_.tokens += t;
    out_.cost_usd += cost;
    if (time) out_.msgs.push_back({t, *time, cost});
    else out_.untimed.push_back({t, 0, cost});
    p_.last_total = total;
  }

  void limits(element p, std::optional<std::int64_t> time) {
    auto rate = object_at(p, "rate_limits");
    // Limits on a line without a time are dropped, since the observation time comes from it.
    if (!rate || !time) return;
    CodexLimits l;
    // The primary window is read as the five-hour one and the secondary as the weekly one.
    l.five_hour = read_window(member(*rate, "primary"));
    l.weekly = read_window(member(*rate, "secondary"));
    std::string_view plan;
    if (auto m = member(*rate, "plan_type"); m && !m->get(plan)) l.plan = std::string(plan);
    l.observed_ms = *time;
    out_.codex_limits = std::move(l);  // the file's last report wins, whatever its time
  }

  FileSummary out_;
  Progress p_;
  PriceMemo prices_{codex_prices};
};

}  // namespace

FileRead read_codex(const std::filesystem::path& path, JsonLines& lines, const FileRead* before) {
  return read_file<CodexFile>(path, lines, before);
}

}  // namespace detail

std::optional<FileSummary> parse_codex(const std::filesystem::path& path) {
  detail::JsonLines lines;
  auto read = detail::read_codex(path, lines);
  if (!read.summary) return std::nullopt;
  return *read.summary;
}

}  // namespace vesh::usage
