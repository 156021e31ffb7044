/*
 * Reads lines through a fixed buffer from a file descriptor. open accepts only regular files. next
 * refills the buffer with read and scans it for line feeds, copying into long_line_ only when a
 * line runs past the buffered bytes. finish strips the line end and can check UTF-8. seek discards
 * the buffered state so next carries on from a new byte offset, and offset_ always counts the
 * bytes consumed up to the next line's start.
 */
#include "core/util/jsonl.h"

#include "core/util/text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vesh::jsonl {

// A zero buffer size becomes 1 so read always has room; each line then builds up in long_line_ one
// byte per read.
LineReader::LineReader(UniqueFd fd, std::size_t buffer_size, Utf8Check utf8)
    : fd_(std::move(fd)), buffer_(buffer_size ? buffer_size : 1), check_utf8_(utf8 == Utf8Check::on) {}

std::expected<LineReader, std::error_code> LineReader::open(const std::filesystem::path& path, std::size_t buffer_size,
                                                           Utf8Check utf8) {
  // O_NONBLOCK stops open from waiting on a FIFO that has no writer; the file type is only checked
  // after the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::unexpected(std::error_code(errno, std::generic_category()));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return LineReader(std::move(fd), buffer_size, utf8);
}

bool LineReader::seek(std::uint64_t offset) {
  if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  // Buffered bytes belong to the old position, so they are discarded, and done_ and failed_ are
  // cleared so a reader that hit the end or an invalid line can read again.
  pos_ = end_ = 0;
  offset_ = offset;
  long_line_.clear();
  done_ = failed_ = false;
  return true;
}

// `ended`: the line had a line feed; only then is a carriage return before it part of the line end.
std::optional<std::string_view> LineReader::finish(std::string_view line, bool ended) {
  // For example "a\r\n" gives "a", while "a\r" at the end of input with no line feed keeps its
  // "\r".
  if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (check_utf8_ && !text::valid_utf8(line)) {
    // Setting done_ makes every later next return nullopt until a seek.
    done_ = failed_ = true;
    return std::nullopt;
  }
  return line;
}

std::optional<std::string_view> LineReader::next() {
  if (done_) return std::nullopt;
  // Clearing here ends the life of any view the previous call returned from long_line_.
  long_line_.clear();
  bool partial = false;
  for (;;) {
    if (pos_ < end_) {
      const char* start = buffer_.data() + pos_;
      std::size_t avail = end_ - pos_;
      // A line wholly inside the buffer is returned as a view into buffer_, with no copy.
      if (auto* nl = static_cast<const char*>(std::memchr(start, '\n', avail))) {
        std::size_t len = static_cast<std::size_t>(nl - start);
        // Both positions step past the line feed: "ab\n" at pos_ 0 gives len 2 and moves pos_ and
        // offset_ by 3.
        pos_ += len + 1;
        offset_ += len + 1;
        if (!partial) return finish({start, len}, true);
        long_line_.append(start, len);
        return finish(long_line_, true);
      }
      // With no line feed in the rest of the buffer, the tail is saved here, because the next read
      // overwrites buffer_.
      long_line_.append(start, avail);
      partial = true;
      offset_ += avail;
      pos_ = end_;
    }
    ssize_t n;
    do n = ::read(fd_.get(), buffer_.data(), buffer_.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      done_ = failed_ = true;
      return std::nullopt;
    }
    if (n == 0) {
      done_ = true;
      // A last line with no trailing line feed is still returned; input ending in "\n" yields no
      // extra empty line.
      if (partial) return finish(long_line_, false);
      return std::nullopt;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
}

}  // namespace vesh::jsonl
