// Unicode helpers shared by the engine: White_Space trimming, scalar counts,
// UTF-8 checks and lower-case mapping. Inputs are UTF-8; invalid bytes are
// never white space and count as one scalar each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesh::text {

bool is_white_space(char32_t c);  // Unicode White_Space property
bool is_lowercase(char32_t c);    // Unicode Lowercase property

std::string_view trim(std::string_view s);
bool is_blank(std::string_view s);

// Pieces between runs of white space, without empty pieces.
std::vector<std::string_view> split_white_space(std::string_view s);
// The pieces joined with single spaces.
std::string collapse_white_space(std::string_view s);

std::size_t scalar_count(std::string_view s);
// The first `n` scalar values of `s` (all of it when shorter).
std::string_view first_scalars(std::string_view s, std::size_t n);
// `s` when it has at most `max` scalars, else its first `max` followed by "...".
std::string truncate(std::string_view s, std::size_t max);

bool valid_utf8(std::string_view s);
// Each invalid byte sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Full lower-case mapping, without language rules; may change the length.
std::string to_lower(std::string_view s);

// Decodes the scalar at `pos`, advancing it; invalid sequences give a negative value.
char32_t next_scalar(std::string_view s, std::size_t& pos);

std::string_view first_line(std::string_view s);  // up to the first line feed, "\r" before it dropped

}  // namespace vesh::text
