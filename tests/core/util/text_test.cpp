/*
 * Checks the text helpers against fixed expectations: trimming and blank tests by Unicode
 * White_Space, splitting and collapsing white-space runs, counting and cutting by scalar rather
 * than byte, UTF-8 validation and lossy repair, full lower-casing, and first-line extraction.
 * Table cases stream their input so a failure names it.
 */
#include "core/util/text.h"

#include <gtest/gtest.h>

namespace vesh::text {
namespace {

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\r\v\fx\u0085", "x"},
      {"\u00A0\u2003x\u3000", "x"},         // no-break, em and ideographic spaces
      {"\u200Bx\u200B", "\u200Bx\u200B"},   // zero-width space is not White_Space
      {"", ""},
      {"\u2028\u2029", ""},
  };
  // Each case is copied into the binding; only the input is printed on failure.
  for (auto [in, out] : cases) EXPECT_EQ(trim(in), out) << in;
  EXPECT_TRUE(is_blank(" \u00A0\n"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(Text, SplitsAndCollapsesWhiteSpaceRuns) {
  EXPECT_EQ(collapse_white_space("  a \n\t b\u00A0\u00A0c  "), "a b c");
  // Input made only of white space yields no pieces at all, not one empty piece.
  EXPECT_TRUE(split_white_space(" \t ").empty());
}

TEST(Text, CountsAndCutsScalarsNotBytes) {
  EXPECT_EQ(scalar_count("h\u00E9\U0001F600"), 3u);
  EXPECT_EQ(first_scalars("h\u00E9\U0001F600x", 3), "h\u00E9\U0001F600");
  // A string of exactly n scalars comes back whole; only a longer one is cut and gets "...", so a
  // limit of 0 leaves the marker alone.
  EXPECT_EQ(truncate("\u00E9\u00E9\u00E9", 3), "\u00E9\u00E9\u00E9");
  EXPECT_EQ(truncate("\u00E9\u00E9\u00E9\u00E9", 3), "\u00E9\u00E9\u00E9...");
  EXPECT_EQ(truncate("abc", 0), "...");
}

TEST(Text, ValidatesAndRepairsUtf8) {
  // The longer inputs put their non-ASCII byte after a run of plain ASCII, so the check must keep
  // looking past such a run.
  for (std::string_view good : {"", "plain \u00E9 \U0001F600", "\xF4\x8F\xBF\xBF" /* U+10FFFF */,
                                 "\xED\x9F\xBF" /* U+D7FF */, "\xEF\xBF\xBF", "0123456789abcdef\u00E9"})
    EXPECT_TRUE(valid_utf8(good)) << good;
  for (std::string_view bad :
       {"\xC3", "\xFF", "a\xED\xA0\x80z" /* surrogate */, "\xC0\xAF" /* overlong */, "\xE0\x9F\xBF" /* overlong */,
        "\xF0\x8F\xBF\xBF" /* overlong */, "\xF4\x90\x80\x80" /* past U+10FFFF */, "\xF5\x80\x80\x80",
        "\xE2\x82" /* cut short */, "\xE2\x28\xA1", "0123456789abcdef\x80", "0123456\xC3"})
    EXPECT_FALSE(valid_utf8(bad)) << bad;
  // One bad byte becomes one replacement character; valid input passes through unchanged.
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\uFFFD" "b");
  EXPECT_EQ(lossy_utf8("ok"), "ok");
}

TEST(Text, LowerCaseUsesFullMapping) {
  EXPECT_EQ(to_lower("Run"), "run");
  EXPECT_EQ(to_lower("\u00C9"), "\u00E9");
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");  // capital I with dot: two scalars
  EXPECT_TRUE(is_lowercase(U'\u00DF'));
  EXPECT_FALSE(is_lowercase(U'A'));
}

TEST(Text, FirstLineDropsCarriageReturnBeforeLineFeed) {
  EXPECT_EQ(first_line("npm test\r\nmore"), "npm test");
  // A lone carriage return stays; only one directly before a line feed is dropped.
  EXPECT_EQ(first_line("one\r"), "one\r");
  EXPECT_EQ(first_line(""), "");
}

}  // namespace
}  // namespace vesh::text
