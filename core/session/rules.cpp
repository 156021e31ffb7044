#include "core/session/rules.h"

#include "core/util/text.h"

#include <algorithm>
#include <vector>

namespace vesh::rules {

namespace {

bool one_of(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::ranges::find(list, s) != list.end();
}

// Components of a path, without empty and "." ones.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = std::min(path.find('/', pos), path.size());
    auto c = path.substr(pos, slash - pos);
    if (!c.empty() && c != ".") out.push_back(c);
    pos = slash + 1;
  }
  return out;
}

std::string join(bool absolute, std::span<const std::string_view> parts) {
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// The subject as an absolute path without "." and "..", made against the
// working folder when relative; none when ".." would climb past its start.
std::optional<std::string> normalized(std::string_view subject, std::string_view cwd) {
  std::string full;
  bool absolute = subject.starts_with('/');
  if (!absolute && !cwd.empty()) {
    full = std::string(cwd) + "/" + std::string(subject);
    absolute = cwd.starts_with('/');
  } else {
    full = subject;
  }
  std::vector<std::string_view> kept;
  for (auto c : components(full)) {
    if (c != "..") {
      kept.push_back(c);
    } else if (kept.empty()) {
      return std::nullopt;
    } else {
      kept.pop_back();
    }
  }
  return join(absolute, kept);
}

enum class Kind { literal, star, double_star };

struct Piece {
  Kind kind;
  char c = 0;
};

std::vector<Piece> compile(std::string_view pattern) {
  std::vector<Piece> out;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '*') {
      out.push_back({Kind::literal, pattern[i++]});
    } else if (i + 1 < pattern.size() && pattern[i + 1] == '*') {
      out.push_back({Kind::double_star});
      i += 2;
      if (i < pattern.size() && pattern[i] == '/') ++i;  // "**/" is "**"
    } else {
      out.push_back({Kind::star});
      ++i;
    }
  }
  return out;
}

// Characters that let one shell command line run further commands.
bool chains_commands(std::string_view command) {
  return command.find_first_of(";&|`<>\n") != std::string_view::npos || command.find("$(") != std::string_view::npos;
}

bool path_matches(std::string_view pattern, std::string_view subject, std::string_view cwd) {
  if (subject.empty()) return glob(pattern, "");  // no file named: not the working folder
  auto path = normalized(subject, cwd);
  if (!path) return false;
  return glob(pattern, relative(*path, cwd)) || glob(pattern, *path);
}

// Every file below the file's folder, or a bare file name for itself; none
// when the names cannot be written as a pattern that `matches` reads back as
// just those names: it trims patterns, "*" is a wildcard and there is no escape.
std::optional<std::string> folder_pattern(std::string_view file, std::string_view cwd) {
  auto path = normalized(file, cwd);
  if (file.empty() || !path || !text::valid_utf8(*path)) return std::nullopt;
  std::string rel = relative(*path, cwd);
  auto slash = rel.rfind('/');
  std::string literal = slash == std::string::npos ? rel : rel.substr(0, slash);
  // An empty folder part is the root, and "/**" would be every file there is.
  if (literal.empty() || literal.find('*') != std::string::npos) return std::nullopt;
  std::string pattern = slash == std::string::npos ? literal : literal + "/**";
  if (text::trim(pattern) != pattern) return std::nullopt;
  return pattern;
}

}  // namespace

bool is_path_tool(std::string_view tool) {
  return one_of(tool, {"Edit", "Read", "Write", "MultiEdit", "apply_patch", "NotebookEdit"});
}

bool is_shell_tool(std::string_view tool) {
  return one_of(tool, {"Bash", "shell", "Monitor", "local_shell", "exec_command"});
}

std::string relative(std::string_view path, std::string_view cwd) {
  if (cwd.empty() || path.starts_with('/') != cwd.starts_with('/')) return std::string(path);
  auto p = components(path), base = components(cwd);
  if (base.size() > p.size() || !std::equal(base.begin(), base.end(), p.begin())) return std::string(path);
  return text::lossy_utf8(join(false, std::span(p).subspan(base.size())));
}

bool glob(std::string_view pattern, std::string_view text) {
  // Dynamic programming over (piece, position): linear in their product, so a
  // pattern full of stars cannot make matching blow up.
  const auto pieces = compile(pattern);
  const std::size_t n = text.size();
  std::vector<char> can(n + 1, 0), next(n + 1, 0);
  can[n] = 1;  // the empty rest of the pattern matches only the empty rest of the text
  for (std::size_t k = pieces.size(); k-- > 0;) {
    const Piece& piece = pieces[k];
    std::ranges::fill(next, 0);
    if (piece.kind == Kind::literal) {
      for (std::size_t i = 0; i < n; ++i) next[i] = text[i] == piece.c && can[i + 1];
    } else {
      bool any = piece.kind == Kind::double_star;
      // next[i]: some j >= i with text[i, j) free of "/" (unless "**") and can[j].
      next[n] = can[n];
      for (std::size_t i = n; i-- > 0;) next[i] = can[i] || ((any || text[i] != '/') && next[i + 1]);
    }
    std::swap(can, next);
  }
  return can[0];
}

bool matches(const AllowRule& rule, std::string_view tool, std::string_view subject, std::string_view cwd,
             std::span<const std::string> more_paths) {
  if (rule.tool != tool) return false;
  auto pattern = text::trim(rule.pattern);
  if (pattern.empty()) return true;
  if (is_path_tool(tool)) {
    return path_matches(pattern, subject, cwd) &&
           std::ranges::all_of(more_paths, [&](const std::string& p) { return path_matches(pattern, p, cwd); });
  }
  auto s = text::trim(subject);
  if (!pattern.ends_with('*')) return s == pattern;
  auto prefix = text::trim(pattern.substr(0, pattern.size() - 1));
  if (prefix.empty()) return true;
  if (is_shell_tool(tool) && chains_commands(s)) return false;
  return s.starts_with(prefix);
}

bool any_matches(std::span<const AllowRule> rules, std::string_view tool, std::string_view subject,
                 std::string_view cwd, std::span<const std::string> more_paths) {
  return std::ranges::any_of(rules, [&](const AllowRule& r) { return matches(r, tool, subject, cwd, more_paths); });
}

std::optional<AllowRule> suggest(std::string_view tool, std::string_view subject, std::string_view cwd,
                                 std::span<const std::string> more_paths) {
  AllowRule rule{std::string(tool), {}};
  // Each pattern is read back by `matches`: it must allow the very request it
  // came from.
  auto allows_request = [&] { return matches(rule, tool, subject, cwd, more_paths); };
  if (is_path_tool(tool)) {
    // The first file's rule that also covers every other file of the call.
    std::vector<std::string_view> files = {subject};
    files.insert(files.end(), more_paths.begin(), more_paths.end());
    for (auto file : files) {
      auto pattern = folder_pattern(file, cwd);
      if (!pattern) continue;
      rule.pattern = std::move(*pattern);
      if (allows_request()) return rule;
    }
    return std::nullopt;
  }
  if (is_shell_tool(tool)) {
    // A final "*" would read back as a prefix rule, so no pattern stands for
    // exactly such a command.
    rule.pattern = text::trim(subject);
    if (rule.pattern.empty() || rule.pattern.ends_with('*') || !allows_request()) return std::nullopt;
  }
  return rule;  // any other tool: every call
}

}  // namespace vesh::rules
