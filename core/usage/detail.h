// Internals shared by the usage module's files; not for use outside core/usage/.
#pragma once

#include "core/util/jsonl.h"
#include "core/usage/usage.h"

#include <simdjson.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// A set of 128-bit keys (open addressing), for response identities.
class KeySet {
 public:
  explicit KeySet(std::size_t expected = 0);
  // False when the key was there already.
  bool insert(const ResponseKey& k);
  // Fetches the key's first slot into the cache ahead of an insert that does not grow the set.
  void prefetch(const ResponseKey& k) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[k.lo & (slots_.size() - 1)]);
  }

 private:
  struct Slot {
    std::uint64_t lo = 0, hi = 0;
  };
  void grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// Where a read of a file stopped, so that a later scan can tell whether the
// file only grew since: the same file, and the bytes before `offset` unchanged
// as far as their last few show.
struct ReadMark {
  dev_t dev = 0;
  ino_t ino = 0;
  std::uint64_t offset = 0;  // end of the last complete line read
  std::string tail;          // the bytes just before `offset`, at most kTailBytes
};
inline constexpr std::size_t kTailBytes = 64;

// How reading the lines of one file ended.
struct LinesRead {
  std::uint64_t read_to = 0;  // end of the last complete line read
  std::string tail;           // the bytes just before read_to, at most kTailBytes
  bool ended = false;         // at a complete line that is not UTF-8: nothing after it counts
  bool failed = false;        // at a read error
};

// Reads JSON-lines files with one reusable parser. One per thread.
class JsonLines {
 public:
  // Calls `f(root, complete)` for each line that parses as one JSON value, in
  // order, from the reader's position; `complete` is false for a last line
  // without its line feed yet. The element is valid only during the call.
  // `tail`: the bytes just before the reader's position, when known.
  template <class F>
  LinesRead each(jsonl::LineReader& reader, F&& f, std::string tail = {}) {
    LinesRead r{.read_to = reader.offset(), .tail = std::move(tail)};
    for (;;) {
      const std::uint64_t start = reader.offset();
      auto line = reader.next();
      if (!line) {
        r.failed = reader.failed();
        return r;
      }
      const std::uint64_t taken = reader.offset() - start;  // with its line end
      const bool complete = taken > line->size();
      simdjson::dom::element root;
      const Parsed parsed = parse(*line, root);
      if (parsed == Parsed::not_utf8) {
        // A line that is not UTF-8 ends the file's reading; until its line feed
        // comes it may yet be completed into a valid one.
        if (complete) {
          r.ended = true;
          keep_tail(r, *line, taken);
          r.read_to = start + taken;
        }
        return r;
      }
      if (parsed == Parsed::json) f(root, complete);
      if (complete) {
        keep_tail(r, *line, taken);
        r.read_to = start + taken;
      }
    }
  }

  // The file behind `reader` (of status `st`) is the one `mark` was taken of,
  // only grown: then moves the reader to the mark and returns true.
  static bool go_on(jsonl::LineReader& reader, const struct stat& st, const ReadMark& mark);

 private:
  enum class Parsed { json, not_json, not_utf8 };
  Parsed parse(std::string_view line, simdjson::dom::element& root);
  // Keeps the last bytes read: `line` and its line end of `taken - line.size()` bytes.
  static void keep_tail(LinesRead& r, std::string_view line, std::uint64_t taken);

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

// What the Claude Code reader keeps besides the summary's own totals, to read on
// where it stopped.
struct ClaudeProgress {
  std::string session_id, cwd;
  std::optional<std::string> branch, title, last_prompt_title;
  KeySet seen;  // message or request ids met, counted or not
  std::int64_t earliest = std::numeric_limits<std::int64_t>::max(), latest = 0;
};

struct CodexProgress {
  std::string session_id, cwd, model;
  std::optional<std::string> title;
  std::uint64_t last_total = 0;
  std::int64_t earliest = std::numeric_limits<std::int64_t>::max(), latest = 0;
};

// One file read so far, as the scan's cache keeps it.
struct FileRead {
  std::shared_ptr<const FileSummary> summary;  // what the file contributes; none when nothing
  // To read on from `mark` when the file only grew (progress holds no reader
  // when it cannot: the file could not be opened or a read failed):
  std::shared_ptr<const FileSummary> totals;  // the reader's summary at the mark
  std::variant<std::monostate, ClaudeProgress, CodexProgress> progress;
  ReadMark mark;
  bool ended = false;  // a line that is not UTF-8 ended the reading: the rest never counts
};

// Reads a file whole, or, when `before` is a read of the same file that has
// only grown since, only the part after it. The result equals a whole read.
FileRead read_claude(const std::filesystem::path& path, JsonLines& lines, const FileRead* before = nullptr);
FileRead read_codex(const std::filesystem::path& path, JsonLines& lines, const FileRead* before = nullptr);

// What an agent's reader gives when it is done with the lines it was given.
template <class Progress>
struct Finished {
  FileSummary summary;
  bool counted = false;  // the file contributes
  Progress progress;
};

// The whole or resumed read of a file with one agent's reader `File`: a value
// type with a Progress, constructors from nothing and from (totals, progress),
// line(element) and finish(path) && giving a Finished<Progress>.
template <class File>
FileRead read_file(const std::filesystem::path& path, JsonLines& lines, const FileRead* before) {
  using Progress = typename File::Progress;
  FileRead out;
  auto reader = jsonl::LineReader::open(path, kReadBuffer, jsonl::Utf8Check::off);
  if (!reader) return out;
  struct stat st {};
  if (::fstat(reader->fd(), &st) != 0) return out;

  const Progress* from = nullptr;
  if (before && before->totals)
    if (auto* p = std::get_if<Progress>(&before->progress); p && JsonLines::go_on(*reader, st, before->mark)) from = p;
  if (from && before->ended) return *before;

  File file = from ? File(*before->totals, *from) : File();
  // A last line without its line feed counts now, but reading on starts
  // before it, so it goes to a copy.
  std::optional<File> with_partial;
  LinesRead read = lines.each(
      *reader,
      [&](simdjson::dom::element root, bool complete) {
        if (complete) {
          file.line(root);
        } else {
          with_partial.emplace(file);
          with_partial->line(root);
        }
      },
      from ? before->mark.tail : std::string());

  Finished<Progress> done = std::move(file).finish(path);
  out.totals = std::make_shared<const FileSummary>(std::move(done.summary));
  if (with_partial) {
    Finished<Progress> partial = std::move(*with_partial).finish(path);
    if (partial.counted) out.summary = std::make_shared<const FileSummary>(std::move(partial.summary));
  } else if (done.counted) {
    out.summary = out.totals;
  }
  if (read.failed) {
    out.totals = nullptr;  // a whole read next time
    return out;
  }
  out.progress = std::move(done.progress);
  out.mark = {st.st_dev, st.st_ino, read.read_to, std::move(read.tail)};
  out.ended = read.ended;
  return out;
}

// Which responses count. A resumed Claude Code session copies earlier turns
// into its new file: a response counts once, in the first file of the list
// that has it. Kept from one scan to the next, since hashing every response
// of a history again costs more than the rest of a scan that changed nothing:
// when each file is the one of the last call or only grew, by responses no
// other file has, only the new responses are looked at.
class CountedFiles {
 public:
  // The files as they count, in order: each file itself, or a copy without the
  // responses an earlier file has. Valid until the next call.
  std::span<const FileSummary* const> of(std::span<const std::shared_ptr<const FileSummary>> files);

 private:
  bool extend(std::span<const std::shared_ptr<const FileSummary>> files);
  void rebuild(std::span<const std::shared_ptr<const FileSummary>> files);

  std::vector<std::shared_ptr<const FileSummary>> files_;
  std::vector<std::vector<bool>> repeated_;                 // along each file's keys; empty when none is
  std::vector<std::unique_ptr<const FileSummary>> trimmed_;  // null when none is repeated
  std::vector<const FileSummary*> counted_;
  KeySet seen_;  // every key of every file
};

// Memory a report is built in. A history's responses take megabytes, which a
// caller that builds a report every scan keeps rather than maps afresh.
struct ReportBuffers {
  std::vector<WindowPoint> points, sorting;
};

// claude_windows, sorting `points` in place with `scratch`'s memory.
ClaudeWindows claude_windows_in(std::vector<WindowPoint>& points, std::vector<WindowPoint>& scratch,
                                std::int64_t now_ms, std::uint64_t five_hour_limit, std::uint64_t weekly_limit);

// The report over the files as they count (see CountedFiles).
UsageReport report_of(std::span<const FileSummary* const> counted, const ScanOptions& options,
                      ReportBuffers& buffers);

}  // namespace vesh::usage::detail
