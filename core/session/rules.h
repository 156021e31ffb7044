// Always-allow rules: which permission requests are answered allow at once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesh {

struct AllowRule {
  std::string tool;     // compared exactly
  std::string pattern;  // trimmed when used; empty allows every call of the tool
  bool operator==(const AllowRule&) const = default;
};

namespace rules {

bool is_path_tool(std::string_view tool);   // the subject is a file path; patterns are globs
bool is_shell_tool(std::string_view tool);  // the subject is a command line

// `path` relative to `cwd` when `cwd` is a leading part of it (component by
// component), else `path` unchanged.
std::string relative(std::string_view path, std::string_view cwd);

// Whole-text glob: "*" runs within one folder, "**" (and "**/") across folders.
bool glob(std::string_view pattern, std::string_view text);

// Whether the rule allows a request with this tool, subject and working folder.
// `more_paths` are further files the call touches (every file of a patch); a
// path rule must match each of them too.
bool matches(const AllowRule& rule, std::string_view tool, std::string_view subject, std::string_view cwd,
             std::span<const std::string> more_paths = {});
bool any_matches(std::span<const AllowRule> rules, std::string_view tool, std::string_view subject,
                 std::string_view cwd, std::span<const std::string> more_paths = {});

// The rule "Always allow" stores for this request; none when no shell or path
// rule allows just what the user saw: an empty pattern would allow every call
// of the tool, and a name that holds "*" or begins or ends the pattern with
// white space reads back as more. A path rule covers `more_paths` too.
std::optional<AllowRule> suggest(std::string_view tool, std::string_view subject, std::string_view cwd,
                                 std::span<const std::string> more_paths = {});

}  // namespace rules
}  // namespace vesh
