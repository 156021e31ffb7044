// A generated transcript history for the usage scan benchmark: Claude Code
// sessions and Codex session logs in a HOME laid out like the agents' own, with
// the long tail of file and line sizes real histories have.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vesh::bench {

struct UsageCorpusOptions {
  std::uint64_t target_bytes = 1ULL << 30;
  std::uint32_t files = 3000;
  double codex_share = 0.2;          // of the files
  std::uint64_t largest_bytes = 80ULL << 20;
  std::uint32_t large_files = 6;     // between 10 and 20 MB each
  std::int64_t now_ms = 0;           // sessions fall in the 170 days before
  std::uint64_t seed = 20250314;
};

struct UsageCorpusStats {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint32_t claude_files = 0;
  std::uint32_t codex_files = 0;
  std::uint64_t responses = 0;  // assistant lines and counted token reports
  std::filesystem::path largest;  // the biggest file, a live session
};

// Writes the history under `home`/.claude/projects and `home`/.codex/sessions.
UsageCorpusStats write_usage_corpus(const std::filesystem::path& home, const UsageCorpusOptions& options);

// One more Claude Code response, numbered `n`, as the live session appends it
// (with its line feed).
std::string live_response_line(std::int64_t ts_ms, std::uint32_t n);

}  // namespace vesh::bench
