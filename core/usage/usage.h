// Token use, spend and limit windows, read from the agents' local transcripts:
// Claude Code's ~/.claude/projects/**/*.jsonl and Codex's ~/.codex/sessions/**/*.jsonl.
#pragma once

#include "core/events/event.h"
#include "core/util/json.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesh::usage {

// Token counts of one response or summed over many; sums saturate.
struct Tokens {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t cache_write = 0;

  std::uint64_t total() const;  // all four
  Tokens& operator+=(const Tokens& o);
  bool operator==(const Tokens&) const = default;
};

// One priced model response that has a time.
struct Msg {
  Tokens tokens;  // for Codex, input is the uncached part
  std::int64_t ts_ms = 0;
  double cost = 0;  // US dollars
  bool operator==(const Msg&) const = default;
};

struct LimitWindow {
  std::uint64_t used_tokens = 0;
  std::uint64_t limit_tokens = 0;
  double used_percent = 0;
  std::optional<std::int64_t> resets_at_ms;
  bool estimated = false;  // computed from counted tokens, not reported by the service
  bool operator==(const LimitWindow&) const = default;
};

// Codex's own limit figures as its log last reported them.
struct CodexLimits {
  LimitWindow five_hour;
  LimitWindow weekly;
  std::optional<std::string> plan;
  std::int64_t observed_ms = 0;
  bool operator==(const CodexLimits&) const = default;
};

// A counted Claude Code response's identity (message id with request id, hashed),
// so that a response a resumed session copied into its new file counts once.
struct ResponseKey {
  std::uint64_t lo = 0, hi = 0;
  std::uint32_t index = 0;  // into msgs when timed, else into untimed
  bool timed = false;
  bool operator==(const ResponseKey&) const = default;
};

// What one transcript file contributes.
struct FileSummary {
  std::string id;
  Agent agent = Agent::ClaudeCode;
  std::string project;
  std::string cwd;
  std::string title;
  std::string model;
  std::optional<std::string> branch;
  Tokens tokens;  // every counted response, timed or not
  double cost_usd = 0;
  std::vector<Msg> msgs;  // counted responses with a time, in file order
  std::uint32_t messages = 0;
  std::int64_t started_ms = 0;
  std::int64_t last_ms = 0;
  std::string transcript_path;
  std::optional<CodexLimits> codex_limits;
  std::vector<ResponseKey> response_keys;  // Claude Code only
  std::vector<Msg> untimed;                // counted responses without a time (ts_ms 0)
  bool operator==(const FileSummary&) const = default;
};

struct ScanOptions {
  std::int64_t now_ms = 0;
  std::uint64_t five_hour_limit = 0;  // 0: derived from history
  std::uint64_t weekly_limit = 0;     // 0: derived from history
  std::int32_t utc_offset_secs = 0;
};

struct DayUsage {
  std::string day;  // local date, 2025-03-14
  std::uint64_t claude_tokens = 0;
  std::uint64_t codex_tokens = 0;
  double cost_usd = 0;
  std::uint32_t sessions = 0;
  std::uint64_t cache_read_tokens = 0;
  std::uint64_t prompt_tokens = 0;  // input + cache read + cache write
  bool operator==(const DayUsage&) const = default;
};

struct SessionUsage {
  std::string id;
  Agent agent = Agent::ClaudeCode;
  std::string project;
  std::string cwd;
  std::string title;
  std::string model;
  std::optional<std::string> branch;
  Tokens tokens;
  double cost_usd = 0;
  std::uint32_t messages = 0;
  std::int64_t started_ms = 0;
  std::int64_t last_ms = 0;
  std::string transcript_path;
  bool operator==(const SessionUsage&) const = default;
};

struct MonthSummary {
  std::uint64_t tokens = 0;
  double cost_usd = 0;
  double forecast_usd = 0;
  std::uint32_t sessions = 0;
  std::uint32_t active_days = 0;
  std::uint32_t days_in_month = 0;
  double cache_hit_rate = 0;
  bool operator==(const MonthSummary&) const = default;
};

inline constexpr std::size_t report_days = 180;
inline constexpr std::size_t heatmap_days = 28;
inline constexpr std::size_t max_sessions = 400;

struct UsageReport {
  std::vector<SessionUsage> sessions;  // most recently active first
  std::vector<DayUsage> days;          // report_days of them, oldest first, ending today
  std::array<std::uint32_t, 7 * 24> heatmap{};  // row * 24 + local hour, row 0 = Monday
  LimitWindow claude_five_hour;
  LimitWindow claude_weekly;
  std::optional<CodexLimits> codex;
  MonthSummary month;
  std::int64_t generated_ms = 0;
  bool operator==(const UsageReport&) const = default;
};

// ---- Line reading and times

// The lines of a JSON-lines file that parse as JSON, in order; reading stops at a
// read error or at the first line that is not valid UTF-8. Empty when unreadable.
std::vector<json::Value> lines(const std::filesystem::path& path);

// Milliseconds since the epoch of an ISO-8601 time such as 2025-03-14T09:26:53.589Z
// or 2025-03-14T09:26:53+01:00.
std::optional<std::int64_t> parse_iso_ms(std::string_view text);

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1 to 12
  unsigned day = 1;    // 1 to 31
  bool operator==(const CivilDate&) const = default;
};

// Days since 1970-01-01 in the proleptic Gregorian calendar, negative before it.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
CivilDate civil_from_days(std::int64_t days);
std::string format_day(std::int64_t days);  // 1970-01-01

// The wall clock in milliseconds since the epoch; 0 before it.
std::int64_t now_ms();

// ---- Prices (US dollars)

double claude_cost(std::string_view model, std::uint64_t input, std::uint64_t output, std::uint64_t cache_read,
                   std::uint64_t cache_write);
// `input` is the uncached input; cache writes are priced as input.
double codex_cost(std::string_view model, std::uint64_t input, std::uint64_t output, std::uint64_t cache_read,
                  std::uint64_t cache_write);

// ---- Readers

// None when the file holds no counted response with a readable time.
std::optional<FileSummary> parse_claude(const std::filesystem::path& path);
// None when the file holds neither a timed response nor rate limits.
std::optional<FileSummary> parse_codex(const std::filesystem::path& path);

// A session title made of a prompt, or none when the prompt makes no title.
std::optional<std::string> title_from(std::string_view prompt);
// The text between the first `open` and the first `close` after it.
std::optional<std::string_view> between(std::string_view text, std::string_view open, std::string_view close);
// At most 90 characters; a longer text is cut to 89 and "…".
std::string clip(std::string_view text);
// The working directory's last folder, or "unknown".
std::string folder(std::string_view cwd);

// ---- Limit windows

struct WindowPoint {
  std::int64_t ts_ms = 0;
  std::uint64_t tokens = 0;  // input + output + cache write
};

struct ClaudeWindows {
  LimitWindow five_hour;
  LimitWindow weekly;
};

// Claude Code's current five-hour and weekly windows; a limit of 0 is derived from
// the largest past window.
ClaudeWindows claude_windows(std::vector<WindowPoint> points, std::int64_t now_ms, std::uint64_t five_hour_limit,
                             std::uint64_t weekly_limit);

// ---- Report and scan

// `files` in scan order: Claude Code files first, then Codex files.
UsageReport build_report(std::span<const FileSummary> files, const ScanOptions& options);

struct TranscriptFile {
  std::filesystem::path path;
  Agent agent = Agent::ClaudeCode;
};

// Appends the regular "*.jsonl" files under `folder`, entering at most `depth` more
// folder levels, depth first in listing order; symbolic links are never followed.
void collect_jsonl(const std::filesystem::path& folder, int depth, std::vector<TranscriptFile>& out, Agent agent);

// Reads the transcripts under `home`, reusing the process-wide cache for files whose
// size and modification time are unchanged, and reading only the added part of a
// file that has just grown. Never fails: what cannot be read is skipped.
UsageReport scan(const std::filesystem::path& home, const ScanOptions& options);

}  // namespace vesh::usage
