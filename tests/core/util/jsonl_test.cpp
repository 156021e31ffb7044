/*
 * Tests LineReader and for_each_value. Lines end at LF, and a CR is removed only when it comes
 * just before that LF. Reading stops for good at the first line that is not valid UTF-8. offset()
 * and seek() let a caller return to a line's first byte, and only regular files may be opened.
 * read_all drains a reader and records the offset taken before each next(), so every offset is
 * that of the line the call returned.
 */
#include "core/util/jsonl.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vesh::jsonl {
namespace {

namespace fs = std::filesystem;
using vesh::testing::TempDir;


// Lines in read order with parallel start offsets. failed is copied from the reader once reading
// has ended.
struct Read {
  std::vector<std::string> lines;
  std::vector<std::uint64_t> offsets;  // where each line starts
  bool failed = false;
};

// If open fails, this returns an empty Read after the EXPECT records the failure.
Read read_all(const fs::path& p, std::size_t buffer) {
  Read r;
  auto reader = LineReader::open(p, buffer);
  EXPECT_TRUE(reader) << p;
  if (!reader) return r;
  for (;;) {
    std::uint64_t at = reader->offset();
    auto line = reader->next();
    if (!line) break;
    r.lines.emplace_back(*line);
    r.offsets.push_back(at);
  }
  r.failed = reader->failed();
  // A further next() after the end must still return nothing.
  EXPECT_FALSE(reader->next()) << "reading must stay ended";
  return r;
}

// Tiny buffers force lines, CRLF pairs and multi-byte characters to straddle refills, so each case
// runs at every size.
const std::size_t kBuffers[] = {1, 2, 3, 7, 64, default_buffer_size};

TEST(LineReader, SplitsLinesWhateverTheBufferSize) {
  TempDir tmp;
  // Three buffers and more long, so a single line must be gathered across several refills.
  const std::string long_line(3 * default_buffer_size + 5, 'x');
  const std::string content = "first\n\nsecond\r\n" + long_line + "\r\n" + "caf\u00e9 \U0001F600\n" + "cr\rinside\n" +
                              "two cr\r\r\n" + "last no line feed";
  // "two cr\r\r\n" keeps one CR: only the CR joined to the LF is removed.
  const std::vector<std::string> want = {"first", "", "second", long_line, "caf\u00e9 \U0001F600", "cr\rinside",
                                         "two cr\r", "last no line feed"};
  auto p = tmp.write("a.jsonl", content);
  for (std::size_t buffer : kBuffers) {
    Read r = read_all(p, buffer);
    EXPECT_EQ(r.lines, want) << "buffer " << buffer;
    EXPECT_FALSE(r.failed);
    // Offsets point at each line's first byte.
    ASSERT_EQ(r.offsets.size(), want.size());
    // The text at each offset must equal the line. A removed CRLF is counted in the next line's
    // offset but not in the line itself.
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(content.compare(r.offsets[i], want[i].size(), want[i]), 0) << "buffer " << buffer << " line " << i;
  }
}

TEST(LineReader, LineEndsAtEndOfFile) {
  TempDir tmp;
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\n", {"a"}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r", {"a\r"}},  // a carriage return alone ends no line
      {"\r\n\r\n", {"", ""}},
  };
  for (const auto& c : cases)
    for (std::size_t buffer : {1, 8192}) EXPECT_EQ(read_all(tmp.write("c", c.content), buffer).lines, c.lines) << c.content;
}

TEST(LineReader, StopsAtTheFirstInvalidUtf8Line) {
  TempDir tmp;
  // Multi-byte characters cut by the buffer are fine; the line with \xC3( is not.
  auto p = tmp.write("bad.jsonl", "\u00e9\u00e9\u00e9\nok\n\xC3(\nafter\n");
  for (std::size_t buffer : kBuffers) {
    Read r = read_all(p, buffer);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"\u00e9\u00e9\u00e9", "ok"})) << buffer;
    EXPECT_TRUE(r.failed);
  }
  // An invalid last line without line feed, and a line cut inside a character.
  EXPECT_EQ(read_all(tmp.write("tail", "ok\n\xF0\x9F\x98"), 2).lines, std::vector<std::string>{"ok"});
  EXPECT_TRUE(read_all(tmp.write("tail", "ok\n\xF0\x9F\x98"), 2).failed);
}

TEST(LineReader, SeekReadsOnFromAnOffset) {
  TempDir tmp;
  const std::string big(20000, 'b');
  auto p = tmp.write("s", "a\n" + big + "\nc\n\xff\nd\n");
  auto reader = LineReader::open(p, 64);
  ASSERT_TRUE(reader);
  std::vector<std::uint64_t> offsets;
  for (;;) {
    offsets.push_back(reader->offset());
    if (!reader->next()) break;
  }
  ASSERT_TRUE(reader->failed());
  // The fourth offset is the one taken before the read that failed on the \xff line.
  ASSERT_EQ(offsets.size(), 4u);  // a, big, c, then the failed read

  // Seeking clears the failure; the bad line stops reading again.
  ASSERT_TRUE(reader->seek(offsets[1]));
  EXPECT_FALSE(reader->failed());
  EXPECT_EQ(reader->next(), big);
  EXPECT_EQ(reader->next(), "c");
  EXPECT_EQ(reader->next(), std::nullopt);
  EXPECT_TRUE(reader->failed());
  ASSERT_TRUE(reader->seek(0));
  EXPECT_EQ(reader->next(), "a");
  // Two bytes in, just past "a" and its LF.
  EXPECT_EQ(reader->offset(), 2u);
}

TEST(LineReaderDeathTest, RefusesAnythingButARegularFile) {
  TempDir tmp;
  fs::path fifo = tmp.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading blocks until a writer comes; run it where an alarm can end it.
  ASSERT_EXIT(
      {
        ::alarm(10);
        std::_Exit(LineReader::open(fifo) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // Once the child has shown that open does not block on the FIFO, the same call is made here to
  // check its error.
  EXPECT_EQ(LineReader::open(fifo).error(), std::errc::invalid_argument);
  EXPECT_EQ(LineReader::open(tmp.path()).error(), std::errc::invalid_argument);
  EXPECT_EQ(LineReader::open(tmp.path() / "missing").error(), std::errc::no_such_file_or_directory);
}

TEST(ForEachValue, SkipsLinesThatAreNotJson) {
  TempDir tmp;
  // Lines that fail to parse are skipped: "not json", the empty line and the one with trailing
  // text. "  4  \r\n" parses as 4. Reading ends at the \xff line, so 5 is never seen, yet the call
  // still returns true; only the missing file gives false.
  auto p = tmp.write("v.jsonl", "{\"n\":1}\nnot json\n\n[2]\n{\"n\":3} trailing\n  4  \r\n\xff\n5\n");
  std::vector<std::string> seen;
  EXPECT_TRUE(for_each_value(p, [&](const json::Value& v) { seen.push_back(json::dump(v)); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"{\"n\":1}", "[2]", "4"}));
  EXPECT_FALSE(for_each_value(tmp.path() / "missing", [](const json::Value&) {}));
}

}  // namespace
}  // namespace vesh::jsonl
