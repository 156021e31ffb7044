// Rules suggested for hostile names and working folders: a rule, when one is
// suggested, allows its own request again and nothing outside what it names.
#include "core/session/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vesh::rules {
namespace {

namespace fs = std::filesystem;

// Working folders with trailing spaces, a star, a no-break space, the root, an empty string and a
// ".." tail.
const std::vector<std::string> working_folders = {
    "/home/u/app", "/home/u/app/ ", "/home/u/a*b", "/home/u/\u00a0", "/", "", "/home/u/app/..",
};

// Names with leading or trailing spaces, no-break spaces, stars, "." and "..", and U+2028.
const std::vector<std::string> names = {
    "src", " ", "\u00a0", "t ", " t", "\u00a0x\u00a0", "**", "*", "a*b", "..", ".", "x y", "\u2028",
};

// Files a call may name, built from one hostile name.
std::vector<std::string> files_from(const std::string& n, const std::string& cwd) {
  // Bare, nested, absolute, climbing and doubled forms of the name. The cwd-joined form is added
  // only when the working folder is not empty.
  std::vector<std::string> out = {n,          n + "/f.rs",  "src/" + n, n + "/" + n, "/etc/" + n,
                                  "../" + n, n + "/../../x", "/" + n,   "src/" + n + "/f.rs"};
  if (!cwd.empty()) out.push_back(cwd + "/" + n);
  return out;
}

// Relative paths are anchored at cwd, then normalized lexically, so ".." folds away without
// touching the disk. With an empty cwd a relative path stays relative.
fs::path absolute_in(const std::string& path, const std::string& cwd) {
  fs::path p(path);
  if (p.is_relative()) p = fs::path(cwd) / p;
  return p.lexically_normal();
}

// Component-wise prefix test: "/a/b" holds "/a/b/c" but not "/a/bc", and a folder holds itself.
bool inside(const fs::path& p, const fs::path& folder) {
  return std::ranges::mismatch(folder, p).in1 == folder.end();
}

// The file or folder a path rule names, as an absolute path when it can be.
fs::path named(const AllowRule& rule, const std::string& cwd) {
  std::string_view pattern = rule.pattern;
  if (pattern.ends_with("/**")) pattern.remove_suffix(3);
  return absolute_in(std::string(pattern), cwd);
}

TEST(SuggestProperty, PathRulesAllowTheirRequestAndNothingOutside) {
  int suggested = 0;
  for (const auto& cwd : working_folders) {
    for (const auto& n : names) {
      for (const auto& file : files_from(n, cwd)) {
        for (std::string tool : {"Edit", "Write", "apply_patch"}) {
          std::vector<std::vector<std::string>> path_sets = {{}};
          if (tool == "apply_patch") {
            // Moves and further files of one patch.
            for (const auto& other : std::vector<std::string>{"src/b.rs", "../../home/u/.bashrc", n + "/moved.rs", "/etc/" + n})
              path_sets.push_back({file, other});
          }
          for (const auto& paths : path_sets) {
            // suggest may refuse a request; only rules it does suggest are checked.
            auto rule = suggest(tool, file, cwd, paths);
            if (!rule) continue;
            ++suggested;
            const std::string where = tool + " [" + file + "] in [" + cwd + "] gave [" + rule->pattern + "]";
            ASSERT_EQ(rule->tool, tool);
            EXPECT_TRUE(matches(*rule, tool, file, cwd, paths)) << where;
            const fs::path folder = named(*rule, cwd);
            const std::vector<std::string> outside = {
                "/etc/shadow", "/home/u/.ssh/authorized_keys", "../../x", "..", "/",
                folder.parent_path().string(), folder.string() + "x/f.rs", folder.string() + "\u00a0/f.rs"};
            for (const auto& o : outside) {
              // Candidates that normalize into the named folder may rightly match, so only those
              // outside it are checked.
              if (inside(absolute_in(o, cwd), folder)) continue;
              EXPECT_FALSE(matches(*rule, tool, o, cwd)) << where << " allows [" << o << "]";
              if (tool == "apply_patch") {
                const std::vector<std::string> moved = {file, o};
                // A patch touching one outside file must be refused as a whole.
                EXPECT_FALSE(matches(*rule, tool, file, cwd, moved)) << where << " allows a move to [" << o << "]";
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(suggested, 100);  // the generator must reach past the refusals
}

TEST(SuggestProperty, ShellRulesAllowExactlyTheCommandSeen) {
  int suggested = 0;
  for (const auto& n : names) {
    // Commands that mix hostile names with stars, which a rule could read as wildcards.
    for (const auto& command : std::vector<std::string>{n, "rm -rf " + n + "/*", n + " *", "*", " * ", "ls " + n, "git " + n + " x"}) {
      auto rule = suggest("Bash", command, "/home/u/app");
      if (!rule) continue;
      ++suggested;
      EXPECT_TRUE(matches(*rule, "Bash", command, "/home/u/app")) << command;
      // A suggested rule must not reach appended arguments, chained commands, other commands or
      // bare paths.
      for (const auto& other : std::vector<std::string>{"rm -rf /", "rm -rf build/../../..", command + " x",
                                                        command + "; rm -rf ~", command + "x", "/etc/shadow"})
        EXPECT_FALSE(matches(*rule, "Bash", other, "/home/u/app")) << "[" << rule->pattern << "] allows [" << other << "]";
    }
  }
  EXPECT_GT(suggested, 10);
}

}  // namespace
}  // namespace vesh::rules
