/*
 * Unicode helpers built on ICU's UTF-8 macros and property lookups. next_scalar and prev_scalar
 * step one code point forward or back and map any invalid sequence to kInvalid. Trimming,
 * splitting, counting and truncation are built on them, so they cut the input only at the
 * boundaries those steps reach. valid_utf8 is a separate hand-written check, which lossy_utf8 uses
 * to skip the scalar-by-scalar copy when the input is already valid.
 */
#include "core/util/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vesh::text {

namespace {
// No scalar has this value; is_white_space and is_lowercase both give false for it.
constexpr char32_t kInvalid = static_cast<char32_t>(-1);

char32_t prev_scalar(std::string_view s, std::size_t& end) {
  int32_t i = static_cast<int32_t>(end);
  UChar32 c;
  // U8_PREV moves i back to the first byte of the previous sequence, or back over bad bytes,
  // always at least one, so trim's backward loop ends.
  U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, i, c);
  end = static_cast<std::size_t>(i);
  return c < 0 ? kInvalid : static_cast<char32_t>(c);
}
}  // namespace

char32_t next_scalar(std::string_view s, std::size_t& pos) {
  int32_t i = static_cast<int32_t>(pos);
  UChar32 c;
  // pos always moves forward by at least one byte, which keeps the loops in scalar_count and
  // split_white_space finite.
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  pos = static_cast<std::size_t>(i);
  return c < 0 ? kInvalid : static_cast<char32_t>(c);
}

bool is_white_space(char32_t c) {
  // The ASCII case needs no ICU call: space, plus tab through carriage return (0x09 to 0x0D).
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return c != kInvalid && u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_lowercase(char32_t c) {
  return c != kInvalid && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    // begin moves only past whole white-space scalars; an invalid byte is not white space and
    // stops the trim.
    if (!is_white_space(next_scalar(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t prev = end;
    // The backward scan stops at begin, so the two scans never cross: for "  " begin reaches 2,
    // this loop does not run, and the result is empty.
    if (!is_white_space(prev_scalar(s, prev))) break;
    end = prev;
  }
  return s.substr(begin, end - begin);
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0, start = 0;
  bool in_piece = false;
  while (pos < s.size()) {
    std::size_t here = pos;
    bool space = is_white_space(next_scalar(s, pos));
    // here is the first byte of the white-space scalar, so the piece ends before it: "ab  cd"
    // gives "ab" and "cd".
    if (space && in_piece) {
      pieces.push_back(s.substr(start, here - start));
      in_piece = false;
    } else if (!space && !in_piece) {
      start = here;
      in_piece = true;
    }
  }
  if (in_piece) pieces.push_back(s.substr(start));
  return pieces;
}

std::string collapse_white_space(std::string_view s) {
  std::string out;
  for (auto piece : split_white_space(s)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  // Counts steps of next_scalar, so one invalid sequence counts as a single scalar.
  for (std::size_t pos = 0; pos < s.size(); ++n) next_scalar(s, pos);
  return n;
}

std::string_view first_scalars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  // pos < s.size() stops early for short input, which gives all of s.
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) next_scalar(s, pos);
  return s.substr(0, pos);
}

std::string truncate(std::string_view s, std::size_t max) {
  auto head = first_scalars(s, max);
  // When nothing was cut no "..." is added: "héllo" with max 5 comes back unchanged, and with max
  // 2 it gives "hé...".
  if (head.size() == s.size()) return std::string(s);
  std::string out(head);
  out += "...";
  return out;
}

bool valid_utf8(std::string_view s) {
  // Hand-rolled rather than from a library so the hook program links nothing
  // heavy; ASCII, by far the most common, is checked many bytes at a time.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // The OR of four words has a high bit set only when one of the 32 bytes is 0x80 or above.
    if (end - p >= 32) {
      std::uint64_t w[4];
      std::memcpy(w, p, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) == 0) {
        p += 32;
        continue;
      }
    }
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // Well-formed sequences as Unicode's table of them lists them: no
    // overlong forms, no surrogates, nothing past U+10FFFF.
    int extra;
    // lo and hi bound only the second byte. 0xE0 needs A0 to BF, which rules out overlong forms.
    // 0xED needs 80 to 9F, which rules out surrogates. 0xF4 needs 80 to 8F, which stays at or
    // below U+10FFFF. C0, C1 and F5 and above reach the final else and fail.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c == 0xE0) extra = 2, lo = 0xA0;
    else if (c == 0xED) extra = 2, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) extra = 2;
    else if (c == 0xF0) extra = 3, lo = 0x90;
    else if (c == 0xF4) extra = 3, hi = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) extra = 3;
    else return false;
    // The extra bytes must all be present after p: a lone 0xC3 as the last byte fails here.
    if (end - p <= extra) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= extra; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += extra + 1;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t start = pos;
    // Each sequence next_scalar rejects becomes one U+FFFD (bytes EF BF BD), and valid scalars
    // keep their own bytes.
    if (next_scalar(bytes, pos) == kInvalid)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(start, pos - start));
  }
  return out;
}

std::string to_lower(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale applies no language-specific mappings.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string_view first_line(std::string_view s) {
  auto line = s.substr(0, s.find('\n'));
  // "\r" is dropped only when a line feed followed it, so "a\r" with no line feed stays as it is.
  if (line.size() < s.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace vesh::text
