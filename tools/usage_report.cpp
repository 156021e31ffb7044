// Prints the usage report of a HOME folder as JSON, so that reports can be
// checked and compared from a shell.
//
//   usage-report [--home DIR] [--now-ms MS] [--utc-offset SECONDS]
#include "core/util/json.h"
#include "core/usage/usage.h"

#include <time.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using vesh::json::Value;
namespace usage = vesh::usage;

// An empty optional becomes JSON null and a set one its value, so absent fields still appear as
// keys rather than being left out.
Value optional_json(const auto& v) { return v ? Value(*v) : Value(nullptr); }

Value tokens_json(const usage::Tokens& t) {
  return {{"input", t.input}, {"output", t.output}, {"cache_read", t.cache_read}, {"cache_write", t.cache_write}};
}

Value window_json(const usage::LimitWindow& w) {
  return {{"used_tokens", w.used_tokens},
          {"limit_tokens", w.limit_tokens},
          {"used_percent", w.used_percent},
          {"resets_at_ms", optional_json(w.resets_at_ms)},
          {"estimated", w.estimated}};
}

// Sessions and days are written in the order the report holds them, with no sorting here, so any
// order in the output is the scan's order.
Value report_json(const usage::UsageReport& r) {
  Value sessions = Value::array();
  for (const auto& s : r.sessions)
    sessions.push_back({{"id", s.id},
                        {"agent", vesh::wire_name(s.agent)},
                        {"project", s.project},
                        {"cwd", s.cwd},
                        {"title", s.title},
                        {"model", s.model},
                        {"branch", optional_json(s.branch)},
                        {"tokens", tokens_json(s.tokens)},
                        {"cost_usd", s.cost_usd},
                        {"messages", s.messages},
                        {"started_ms", s.started_ms},
                        {"last_ms", s.last_ms},
                        {"transcript_path", s.transcript_path}});
  Value days = Value::array();
  for (const auto& d : r.days)
    days.push_back({{"day", d.day},
                    {"claude_tokens", d.claude_tokens},
                    {"codex_tokens", d.codex_tokens},
                    {"cost_usd", d.cost_usd},
                    {"sessions", d.sessions},
                    {"cache_read_tokens", d.cache_read_tokens},
                    {"prompt_tokens", d.prompt_tokens}});
  // Codex limits stay null when the report has none, while both Claude windows are always written
  // in full.
  Value codex = nullptr;
  if (r.codex)
    codex = {{"five_hour", window_json(r.codex->five_hour)},
             {"weekly", window_json(r.codex->weekly)},
             {"plan", optional_json(r.codex->plan)},
             {"observed_ms", r.codex->observed_ms}};
  const auto& m = r.month;
  return {{"sessions", std::move(sessions)},
          {"days", std::move(days)},
          {"heatmap", r.heatmap},
          {"claude_five_hour", window_json(r.claude_five_hour)},
          {"claude_weekly", window_json(r.claude_weekly)},
          {"codex", std::move(codex)},
          {"month",
           {{"tokens", m.tokens},
            {"cost_usd", m.cost_usd},
            {"forecast_usd", m.forecast_usd},
            {"sessions", m.sessions},
            {"active_days", m.active_days},
            {"days_in_month", m.days_in_month},
            {"cache_hit_rate", m.cache_hit_rate}}},
          {"generated_ms", r.generated_ms}};
}

// Parses a whole string as a number of type T, used for both time flags so their rules match.
template <class T>
std::optional<T> number(std::string_view s) {
  T v{};
  // The parse must use up all of the text, so "12ms", " 5" or an empty value fail, and so does a
  // value out of range for T, such as an offset too large for int32; a leading minus is accepted,
  // a leading plus is not.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Offset of the local zone at the moment of the call, in seconds east of UTC, so it follows the
// daylight saving rule in force now even when --now-ms names another season.
std::int32_t local_utc_offset() {
  time_t now = ::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return static_cast<std::int32_t>(tm.tm_gmtoff);
}

int usage_error(const char* message, std::string_view arg) {
  // The argument is printed with an explicit length because a string_view need not end in a NUL.
  std::fprintf(stderr, "usage-report: %s: %.*s\n", message, static_cast<int>(arg.size()), arg.data());
  std::fputs("usage: usage-report [--home DIR] [--now-ms MS] [--utc-offset SECONDS]\n", stderr);
  // Exit status 2 marks a bad command line, apart from 1 for a failed write.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* home_env = std::getenv("HOME");
  std::string home = home_env ? home_env : "";
  // Defaults are set first so the flags below override them; a flag given twice keeps its last
  // value.
  usage::ScanOptions options{.now_ms = usage::now_ms(), .utc_offset_secs = local_utc_offset()};

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::puts("usage: usage-report [--home DIR] [--now-ms MS] [--utc-offset SECONDS]\n"
                "Prints the usage report of DIR (default: $HOME) as JSON. The time defaults to now,\n"
                "the offset from UTC to the local zone's.");
      return 0;
    }
    // Any argument other than the three flags or help is rejected, including a stray value with no
    // flag before it.
    if (arg != "--home" && arg != "--now-ms" && arg != "--utc-offset") return usage_error("unknown argument", arg);
    if (i + 1 >= argc) return usage_error("missing value after", arg);
    // Whatever follows an accepted flag is taken as its value, so "--home --now-ms" sets the home
    // folder to the text "--now-ms".
    std::string_view value = argv[++i];
    if (arg == "--home") {
      home = value;
    } else if (arg == "--now-ms") {
      auto v = number<std::int64_t>(value);
      if (!v) return usage_error("not a whole number of milliseconds", value);
      options.now_ms = *v;
    } else {
      auto v = number<std::int32_t>(value);
      if (!v) return usage_error("not a whole number of seconds", value);
      options.utc_offset_secs = *v;
    }
  }
  // An empty --home value ends here too, the same as an unset HOME.
  if (home.empty()) return usage_error("no home folder", "set HOME or pass --home");

  std::string out = vesh::json::dump_pretty(report_json(usage::scan(home, options)));
  out += '\n';
  // The whole report is built in memory first and written in one call, so nothing is printed until
  // the scan has finished.
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A failure reported when flushing stdout, such as a closed pipe, gives exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
