// ISO-8601 times of the transcripts, day numbers and the wall clock.
#include "core/usage/usage.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace vesh::usage {

namespace {

// A decimal integer that may carry one leading sign, and nothing else.
std::optional<std::int64_t> signed_int(std::string_view s) {
  // A sign is taken only as the first character, and a sign with no digits after it gives none,
  // just as an empty string does.
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');  // at most a few digits here
  }
  return negative ? -v : v;
}

// Rounds toward negative infinity. C++ truncates toward zero, so one is subtracted when there is a
// remainder and the signs differ: floor_div(-1, 12) is 0 - 1 = -1, where -1 / 12 is 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::optional<std::int64_t> parse_iso_ms(std::string_view t) {
  if (t.size() < 19 || t[4] != '-' || t[10] != 'T') return std::nullopt;
  auto year = signed_int(t.substr(0, 4));
  auto month = signed_int(t.substr(5, 2));
  auto day = signed_int(t.substr(8, 2));
  auto hour = signed_int(t.substr(11, 2));
  auto minute = signed_int(t.substr(14, 2));
  auto second = signed_int(t.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;

  std::int64_t millis = 0;
  std::string_view rest = t.substr(19);
  // Every fraction digit is skipped, but only the first three are kept, padded with zeros: .5
  // gives 500 and .123456 gives 123.
  if (!rest.empty() && rest[0] == '.') {
    std::size_t n = 1;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    std::string digits(rest.substr(1, std::min<std::size_t>(n - 1, 3)));
    digits.resize(3, '0');
    millis = signed_int(digits).value_or(0);
    rest.remove_prefix(n);
  }

  std::int64_t offset = 0;
  // A suffix such as Z, or no suffix, leaves the offset at zero, so the time is read as UTC.
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-') && rest.size() >= 6) {
    auto oh = signed_int(rest.substr(1, 2));
    auto om = signed_int(rest.substr(4, 2));
    if (!oh || !om) return std::nullopt;
    // Subtracting the offset turns local time into UTC: 09:26:53+01:00 gives an offset of 3600
    // seconds and the instant 08:26:53Z.
    offset = *oh * 3600 + *om * 60;
    if (rest[0] == '-') offset = -offset;
  }

  // Fields are not range-checked: a month past 12 rolls into the next year and
  // days count on from the month's first, as the closed form does within range.
  std::int64_t m0 = *month - 1;
  // Month 13 gives m0 12, so the year grows by one and m0 becomes 0, January. Month 0 gives m0 -1,
  // so the year drops by one and m0 becomes 11, December.
  std::int64_t y = *year + floor_div(m0, 12);
  m0 -= floor_div(m0, 12) * 12;
  std::int64_t days = days_from_civil(y, static_cast<unsigned>(m0 + 1), 1) + (*day - 1);
  std::int64_t secs = days * 86400 + *hour * 3600 + *minute * 60 + *second;
  return secs * 1000 + millis - offset * 1000;
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that the leap day falls last. January and February belong to
  // the year before, and doy needs no leap test.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;                                            // [0, 399]
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;           // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                    // [0, 146096]
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;                                    // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);             // [0, 365]
  // mp counts months from March, so mp 10 and 11 are January and February. Those months belong to
  // the next calendar year, which is why the year gains one when m is at most 2.
  const std::int64_t mp = (5 * doy + 2) / 153;                                  // [0, 11]
  const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

std::string format_day(std::int64_t days) {
  CivilDate c = civil_from_days(days);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month, c.day);
  return buf;
}

std::int64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace vesh::usage
