// Where an agent session works: project, linked worktree and branch, found from
// the git files above the working directory without running git.
#pragma once

#include "core/util/json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesh {

struct Location {
  std::string project;
  std::optional<std::string> worktree;
  std::optional<std::string> branch;

  static Location detect(const std::filesystem::path& cwd);

  std::string display_name() const;  // for screens
  std::string spoken_name() const;   // for speech

  bool operator==(const Location&) const = default;
};

namespace location {

// The last component of a path, lossily decoded; none for "/", "" and a path ending in "..".
std::optional<std::string> folder_name(const std::filesystem::path& path);
// The local branch named by `git_dir`/HEAD; none when detached or unreadable.
std::optional<std::string> read_branch(const std::filesystem::path& git_dir);
// Path and word separators turned into single spaces.
std::string speakable(std::string_view text);

json::Value to_json(const Location& location);

}  // namespace location
}  // namespace vesh
