// Strict JSON reading into nlohmann::ordered_json: a nesting cap, a bound on
// the number of values and a say over repeated keys, which the library's own
// parser silently merges. Time and memory stay linear in the text whatever
// its shape, errors included.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace vesh::json {

using Value = nlohmann::ordered_json;

inline constexpr std::size_t default_max_depth = 128;

struct ParseOptions {
  std::size_t max_depth = default_max_depth;
  // Values of any kind, containers included; 0 for no bound. A parsed value
  // takes tens of bytes per value however short its text, so text made of
  // many tiny values (a megabyte of "[]," is a third of a million arrays)
  // needs a bound of its own.
  std::size_t max_values = 0;
  // Asked for each key that repeats within one object, with the JSON pointer of
  // that object ("" for the top level); true rejects the text. Unset: the last
  // value wins, in the first one's place.
  std::function<bool(std::string_view object_pointer, std::string_view key)> reject_duplicate;
};

// One JSON value; only JSON white space may stand around it.
std::expected<Value, std::string> parse(std::string_view text, const ParseOptions& options = {});

// A predicate for ParseOptions::reject_duplicate that rejects every repeat.
bool any_duplicate(std::string_view, std::string_view);

namespace detail {
// For tests: how many full slots the key indexes of large objects looked at
// while reading `text` (about one per member whatever the keys).
std::size_t index_probes(std::string_view text);
}  // namespace detail

// Compact text as JSON requires it escaped; invalid UTF-8 is replaced, never thrown on.
std::string dump(const Value& v);
std::string dump_pretty(const Value& v, int indent = 2);

// The member `key` when `v` is an object holding it, else null.
const Value* member(const Value& v, std::string_view key);
// The member `key` when `v` is an object holding it as a string, else null.
const std::string* string_member(const Value& v, std::string_view key);
// The member's text, or "" when absent or not a string.
std::string_view string_or_empty(const Value& v, std::string_view key);
// The value at a JSON pointer such as "/message/content", or null when absent.
const Value* at_pointer(const Value& v, std::string_view pointer);

}  // namespace vesh::json
