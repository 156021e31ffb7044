// A short digest of Claude Code's last turn, read from its transcript.
#pragma once

#include "core/util/json.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesh {

struct TurnDigest {
  std::string prompt;
  std::vector<std::string> files_changed;
  std::vector<std::string> commands;
  std::vector<std::string> failures;
  std::uint32_t tool_calls = 0;
  std::string final_reply;

  bool operator==(const TurnDigest&) const = default;
};

namespace digest {

inline constexpr std::size_t max_prompt = 300;
inline constexpr std::size_t max_files = 12;
inline constexpr std::size_t max_commands = 8;
inline constexpr std::size_t max_command_chars = 80;
inline constexpr std::size_t max_failures = 6;
inline constexpr std::size_t max_failure_chars = 160;
inline constexpr std::size_t max_reply = 4000;

// None when the file cannot be opened or holds no user prompt.
std::optional<TurnDigest> claude_turn_digest(const std::filesystem::path& transcript);

// `text` itself when it has at most `max` characters, else its first `max` and "...".
std::string truncate(std::string_view text, std::size_t max);

json::Value to_json(const TurnDigest& digest);

}  // namespace digest
}  // namespace vesh
