// Unsigned decimal numbers read from other programs' output and agents' files.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace vesh::decimal {

// Digits only, after an optional "+"; none when empty, anything else follows or
// the value does not fit in T.
template <std::unsigned_integral T>
std::optional<T> parse_unsigned(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace vesh::decimal
