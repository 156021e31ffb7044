// Transcript lines in the shapes Claude Code and Codex write them, and a
// temporary HOME laid out like theirs, for the usage tests.
#pragma once

#include "core/util/json.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesh::testing::usage_fixture {

using json::Value;

// UTC text of a time, as the agents write it: 2025-03-14T09:26:53.589Z.
inline std::string iso(std::int64_t ms) {
  time_t secs = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms - static_cast<std::int64_t>(secs) * 1000));
  return buf;
}

// Milliseconds of a UTC date and time.
inline std::int64_t utc_ms(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<std::int64_t>(::timegm(&tm)) * 1000;
}

inline constexpr std::int64_t kHour = 3'600'000;
inline constexpr std::int64_t kDay = 86'400'000;

struct Usage {
  std::uint64_t input = 0, output = 0, cache_read = 0, cache_write = 0;
};

// A Claude Code assistant line; empty `id` or `request` leaves the key out.
inline Value claude_response(std::int64_t ts, std::string id, std::string request, Usage u,
                             std::string model = "claude-sonnet-4-5") {
  Value message = {{"role", "assistant"},
                   {"model", model},
                   {"content", Value::array({{{"type", "text"}, {"text", "Done."}}})},
                   {"usage",
                    {{"input_tokens", u.input},
                     {"output_tokens", u.output},
                     {"cache_read_input_tokens", u.cache_read},
                     {"cache_creation_input_tokens", u.cache_write}}}};
  if (!id.empty()) message["id"] = id;
  Value line = {{"type", "assistant"}, {"timestamp", iso(ts)}, {"message", message}};
  if (!request.empty()) line["requestId"] = request;
  return line;
}

inline Value claude_prompt(std::int64_t ts, Value content) {
  return {{"type", "user"}, {"timestamp", iso(ts)}, {"message", {{"role", "user"}, {"content", std::move(content)}}}};
}

inline Value codex_line(std::int64_t ts, std::string type, Value payload) {
  return {{"timestamp", iso(ts)}, {"type", std::move(type)}, {"payload", std::move(payload)}};
}

inline Value codex_turn_context(std::int64_t ts, std::string model, std::string cwd = "/work/app") {
  return codex_line(ts, "turn_context", {{"model", std::move(model)}, {"cwd", std::move(cwd)}});
}

// A token_count event; `last` null leaves "last_token_usage" out.
inline Value codex_tokens(std::int64_t ts, std::uint64_t total, Value last, Value rate_limits = nullptr) {
  Value info = {{"total_token_usage", {{"total_tokens", total}}}};
  if (!last.is_null()) info["last_token_usage"] = std::move(last);
  Value payload = {{"type", "token_count"}, {"info", std::move(info)}};
  if (!rate_limits.is_null()) payload["rate_limits"] = std::move(rate_limits);
  return codex_line(ts, "event_msg", std::move(payload));
}

inline Value codex_last(std::uint64_t input, std::uint64_t cached, std::uint64_t output, std::uint64_t cache_write = 0) {
  return {{"input_tokens", input},
          {"cached_input_tokens", cached},
          {"output_tokens", output},
          {"cache_write_input_tokens", cache_write}};
}

inline std::string jsonl(const std::vector<Value>& lines) {
  std::string out;
  for (const auto& l : lines) out += json::dump(l) + "\n";
  return out;
}

// Adds `text` at the end of a file, as an agent writing its transcript does.
inline void append(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary | std::ios::app).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Sets a file's modification time, to the nanosecond.
inline void set_mtime(const std::filesystem::path& p, timespec t) {
  timespec times[2] = {t, t};
  ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}
inline timespec mtime_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtim;
}

}  // namespace vesh::testing::usage_fixture
