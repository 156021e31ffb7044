/*
 * Finds where a session works by walking up from the working directory to the nearest ".git",
 * without running git. A ".git" directory marks a plain checkout; a ".git" file's "gitdir:" line
 * points to the git directory, and when that directory's parent is named "worktrees" the checkout
 * is a linked worktree whose project is the folder three levels up. Paths are handled as component
 * lists, so the walk always ends. Any unreadable or malformed ".git" file falls back to the
 * working directory's own name. display_name and spoken_name then choose among worktree, a
 * non-main branch and project.
 */
#include "core/events/location.h"

#include "core/util/fd.h"
#include "core/util/text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace vesh {

namespace {

namespace fs = std::filesystem;

// git's ".git" file and HEAD are a line or two; anything much larger is not one.
constexpr std::size_t kMaxSmallFile = 4096;

// A path as its components, so that walking up always ends: at the root, or
// when a relative path runs out of components.
struct Parts {
  bool absolute = false;
  std::vector<std::string> names;

  // Empty components and "." are dropped while ".." is kept, so "/a//b/./c" gives an absolute path
  // with a, b and c, and "" gives a relative path with none.
  static Parts of(const std::string& path) {
    Parts p;
    p.absolute = !path.empty() && path[0] == '/';
    std::size_t pos = 0;
    // The loop runs up to pos == size so that the text after the last slash is taken; pos then
    // becomes size + 1 and the loop ends.
    while (pos <= path.size()) {
      std::size_t slash = path.find('/', pos);
      if (slash == std::string::npos) slash = path.size();
      std::string name = path.substr(pos, slash - pos);
      if (!name.empty() && name != ".") p.names.push_back(std::move(name));
      pos = slash + 1;
    }
    return p;
  }

  // Drops the last component without resolving anything, so a ".." is removed like any other name.
  bool to_parent() {
    if (names.empty()) return false;
    names.pop_back();
    return true;
  }

  std::optional<std::string> name() const {
    // None for the root, an empty path or one ending in "..", where no folder name can be given.
    if (names.empty() || names.back() == "..") return std::nullopt;
    return text::lossy_utf8(names.back());
  }

  // For example an absolute path a, b joined with ".git" gives "/a/b/.git", and a relative path
  // with no components gives just ".git".
  std::string join(std::string_view child) const {
    std::string out = absolute ? "/" : "";
    for (const auto& n : names) {
      out += n;
      out += '/';
    }
    out += child;
    return out;
  }
};

enum class Kind { missing, directory, file };

// stat follows symlinks; anything neither a directory nor a regular file counts as missing, so the
// walk goes on upward.
Kind kind_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Kind::missing;
  if (S_ISDIR(st.st_mode)) return Kind::directory;
  if (S_ISREG(st.st_mode)) return Kind::file;
  return Kind::missing;
}

// Reads a small regular file whole as UTF-8 text; none for anything else, so a
// FIFO or a huge file cannot stall the hook.
std::optional<std::string> read_small_text(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and the fstat check below
  // then rejects it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // One byte past the limit is read so that a file of exactly 4096 bytes passes while a longer one
  // is noticed and rejected.
  std::string out(kMaxSmallFile + 1, '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxSmallFile) return std::nullopt;
  out.resize(got);
  if (!text::valid_utf8(out)) return std::nullopt;
  return out;
}

// A HEAD of "ref: refs/heads/feature/x" gives "feature/x"; a detached HEAD holding a commit hash
// gives none.
std::optional<std::string> branch_of(const Parts& git_dir) {
  auto head = read_small_text(git_dir.join("HEAD"));
  if (!head) return std::nullopt;
  constexpr std::string_view prefix = "ref: refs/heads/";
  auto trimmed = text::trim(*head);
  if (!trimmed.starts_with(prefix)) return std::nullopt;
  return std::string(trimmed.substr(prefix.size()));
}

bool is_main_branch(const std::optional<std::string>& b) { return b && (*b == "main" || *b == "master"); }

}  // namespace

namespace location {

std::optional<std::string> folder_name(const fs::path& path) { return Parts::of(path.native()).name(); }

std::optional<std::string> read_branch(const fs::path& git_dir) { return branch_of(Parts::of(git_dir.native())); }

// For example "my-app.v2" becomes "my app v2", with runs of spaces collapsed.
std::string speakable(std::string_view s) {
  std::string spaced(s);
  for (char& c : spaced)
    if (c == '-' || c == '.' || c == '/' || c == '_') c = ' ';
  return text::collapse_white_space(spaced);
}

json::Value to_json(const Location& l) {
  json::Value v = json::Value::object();
  v["project"] = l.project;
  v["worktree"] = l.worktree ? json::Value(*l.worktree) : json::Value(nullptr);
  v["branch"] = l.branch ? json::Value(*l.branch) : json::Value(nullptr);
  return v;
}

}  // namespace location

Location Location::detect(const fs::path& cwd) {
  Parts current = Parts::of(cwd.native());
  // A working directory without a usable name, such as "/", falls back to "your project".
  const std::string fallback_name = current.name().value_or("your project");
  const Location fallback{fallback_name, std::nullopt, std::nullopt};

  Parts git_dir;
  bool linked = false;
  for (;;) {
    std::string dot_git = current.join(".git");
    Kind kind = kind_of(dot_git);
    if (kind == Kind::directory) {
      git_dir = Parts::of(dot_git);
      break;
    }
    if (kind == Kind::file) {
      auto content = read_small_text(dot_git);
      if (!content) return fallback;
      auto trimmed = text::trim(*content);
      // A ".git" file must start with "gitdir:", seven characters, or the walk gives up.
      if (trimmed.size() < 7 || !trimmed.starts_with("gitdir:")) return fallback;
      std::string target(text::trim(trimmed.substr(7)));
      // A relative target is taken from the folder that holds the ".git" file.
      git_dir = Parts::of(!target.empty() && target[0] == '/' ? target : current.join(target));
      Parts parent = git_dir;
      // For example "/repo/.git/worktrees/feat" has a parent named "worktrees", so the checkout is
      // treated as a linked worktree.
      linked = parent.to_parent() && parent.name() == "worktrees";
      break;
    }
    if (!current.to_parent()) return fallback;
  }

  const std::string root_name = current.name().value_or(fallback_name);
  Location loc;
  if (!linked) {
    loc.project = root_name;
  } else {
    Parts main = git_dir;
    // Three steps up from "/repo/.git/worktrees/feat" give "/repo", so the project is "repo" and
    // the worktree is the checkout folder's name.
    bool ok = main.to_parent() && main.to_parent() && main.to_parent();
    loc.project = ok ? main.name().value_or(root_name) : root_name;
    loc.worktree = root_name;
  }
  loc.branch = branch_of(git_dir);
  return loc;
}

std::string Location::display_name() const {
  if (worktree) return *worktree;
  // For example project "app" on branch "fix" shows "app · fix"; on "main" or "master" it shows
  // just "app".
  if (branch && !is_main_branch(branch)) return project + " \u00B7 " + *branch;
  return project;
}

std::string Location::spoken_name() const {
  using location::speakable;
  if (worktree) return speakable(*worktree);
  // For example "app" on branch "fix-login" is spoken as "app, fix login branch".
  if (branch && !is_main_branch(branch)) return speakable(project) + ", " + speakable(*branch) + " branch";
  return speakable(project);
}

}  // namespace vesh
