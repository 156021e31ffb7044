// A generated Claude Code transcript for the digest benchmark: long sessions of
// realistic lines, with a small last turn at the end.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vesh::bench {

struct CorpusStats {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint64_t turns = 0;
};

// Writes about `target_bytes` of transcript to `path`.
CorpusStats write_transcript(const std::filesystem::path& path, std::uint64_t target_bytes);

}  // namespace vesh::bench
