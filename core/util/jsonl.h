// Line reading for the agents' JSON-lines files and for socket connections.
#pragma once

#include "core/util/fd.h"
#include "core/util/json.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vesh::jsonl {

inline constexpr std::size_t default_buffer_size = 8192;

// Whether the reader checks each line's UTF-8. A caller whose parser checks it
// anyway turns it off and decides itself what an invalid line means.
enum class Utf8Check { on, off };

// Reads lines through a fixed buffer; a line may be longer than the buffer.
// Reading ends for good at end of input, at a read error and at the first line
// that is not valid UTF-8 (that line is not returned; with Utf8Check::off every
// line is returned).
class LineReader {
 public:
  explicit LineReader(UniqueFd fd, std::size_t buffer_size = default_buffer_size, Utf8Check utf8 = Utf8Check::on);

  // Opens a regular file for reading; anything else (a FIFO, a folder) is refused
  // so that reading can never block.
  static std::expected<LineReader, std::error_code> open(const std::filesystem::path& path,
                                                         std::size_t buffer_size = default_buffer_size,
                                                         Utf8Check utf8 = Utf8Check::on);

  // The next line without its line end ("\n" or "\r\n"); valid until the next call.
  std::optional<std::string_view> next();

  // Byte offset of the next line's start.
  std::uint64_t offset() const { return offset_; }
  // True when reading ended at a read error or an invalid line, not at the end.
  bool failed() const { return failed_; }
  // Moves to a byte offset of a regular file and reads on from there.
  bool seek(std::uint64_t offset);
  int fd() const { return fd_.get(); }

 private:
  std::optional<std::string_view> finish(std::string_view line, bool ended);

  UniqueFd fd_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  std::uint64_t offset_ = 0;
  std::string long_line_;
  bool done_ = false, failed_ = false;
  bool check_utf8_ = true;
};

// Calls `f(value)` for each line of the file that parses as JSON, in order; lines
// that do not parse are skipped. Returns false when the file could not be opened.
template <class F>
bool for_each_value(const std::filesystem::path& path, F&& f) {
  auto reader = LineReader::open(path);
  if (!reader) return false;
  while (auto line = reader->next()) {
    auto value = json::parse(*line);
    if (value) f(*value);
  }
  return true;
}

}  // namespace vesh::jsonl
