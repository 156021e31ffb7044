// Internals shared by the usage module's files; not for use outside core/usage_*.cpp.
#pragma once

#include "core/util/jsonl.h"
#include "core/usage/usage.h"

#include <simdjson.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesh::usage::detail {

// Counts and times come from files: saturate rather than wrap.
inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}
inline std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
inline std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// A 128-bit hash of a pair of texts; two unrelated 64-bit lanes, so that a
// wrong match between two of a few million responses is out of reach.
ResponseKey response_key(std::string_view message_id, std::string_view request_id);

// Larger than the line reader's usual 8 KB: a cold scan reads gigabytes, and
// eight times fewer read calls make it markedly faster.
inline constexpr std::size_t kReadBuffer = 1 << 16;

// Reads JSON-lines files with one reusable parser. One per thread.
class JsonLines {
 public:
  // Calls `f(root)` for each line that parses as one JSON value, in order. The
  // element is valid only during the call. False when the file could not be opened.
  template <class F>
  bool each(const std::filesystem::path& path, F&& f) {
    auto reader = jsonl::LineReader::open(path, kReadBuffer);
    if (!reader) return false;
    while (auto line = reader->next()) {
      simdjson::dom::element root;
      if (parse(*line, root)) f(root);
    }
    return true;
  }

 private:
  bool parse(std::string_view line, simdjson::dom::element& root);

  simdjson::dom::parser parser_;
  std::string reparsed_;
};

// Member access where a missing key and a value of another type are the same.
using simdjson::dom::element;
using simdjson::dom::object;

inline std::optional<element> member(element e, std::string_view key) {
  object o;
  element m;
  if (e.get(o) || o.at_key(key).get(m)) return std::nullopt;
  return m;
}
// The member when it is an object.
inline std::optional<element> object_at(element e, std::string_view key) {
  auto m = member(e, key);
  if (!m || !m->is_object()) return std::nullopt;
  return m;
}
inline std::string_view string_or_empty(element e, std::string_view key) {
  auto m = member(e, key);
  std::string_view s;
  if (!m || m->get(s)) return {};
  return s;
}
// A JSON integer from 0 to 2^64 - 1, else 0.
inline std::uint64_t count_or_zero(element e, std::string_view key) {
  auto m = member(e, key);
  if (!m || !m->is_uint64()) return 0;
  return m->get_uint64().value_unsafe();
}

// The time of a line's "timestamp", if it has a readable one.
inline std::optional<std::int64_t> line_time(element line) { return parse_iso_ms(string_or_empty(line, "timestamp")); }

// The file name without its extension, lossily decoded.
std::string file_stem(const std::filesystem::path& path);

// Per-million-token prices of one model family.
struct Prices {
  double input, output, cache_read, cache_write;
};
Prices claude_prices(std::string_view model);
Prices codex_prices(std::string_view model);  // cache_write is the input price
double claude_cost(const Prices& p, const Tokens& t);
double codex_cost(const Prices& p, const Tokens& t);

// Looks a model's prices up once while it stays the same, as it does within a file.
class PriceMemo {
 public:
  explicit PriceMemo(Prices (*lookup)(std::string_view)) : lookup_(lookup) {}
  const Prices& of(std::string_view model) {
    if (!valid_ || model != model_) {
      model_.assign(model);
      prices_ = lookup_(model);
      valid_ = true;
    }
    return prices_;
  }

 private:
  Prices (*lookup_)(std::string_view);
  std::string model_;
  Prices prices_{};
  bool valid_ = false;
};

std::optional<FileSummary> parse_claude(const std::filesystem::path& path, JsonLines& reader);
std::optional<FileSummary> parse_codex(const std::filesystem::path& path, JsonLines& reader);

// The report over summaries the cache owns, without copying them.
UsageReport build_report(std::span<const FileSummary* const> files, const ScanOptions& options);

}  // namespace vesh::usage::detail
