#include "core/hooks/installer.h"

#include "core/util/fd.h"
#include "core/util/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <random>
#include <span>
#include <vector>

namespace vesh::installer {

namespace fs = std::filesystem;

namespace {

// Agents' settings are a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxConfigBytes = 16u << 20;
constexpr int kMaxLinkHops = 40;

struct HookEvent {
  std::string_view name;
  std::string_view key;  // "async" or "timeout"
  int timeout = 0;
};

constexpr std::array kClaudeEvents{
    HookEvent{"SessionStart", "async"},      HookEvent{"SessionEnd", "async"},
    HookEvent{"UserPromptSubmit", "async"},  HookEvent{"PreToolUse", "async"},
    HookEvent{"PermissionRequest", "timeout", 600},  // the hook program waits 590 s
    HookEvent{"Stop", "async"},              HookEvent{"StopFailure", "async"},
};
constexpr std::array kCodexEvents{
    HookEvent{"UserPromptSubmit", "timeout", 5},
    HookEvent{"PreToolUse", "timeout", 5},
    HookEvent{"PermissionRequest", "timeout", 125},  // the hook program waits 115 s
    HookEvent{"Stop", "timeout", 5},
};

std::span<const HookEvent> events_of(Agent agent) {
  if (agent == Agent::Codex) return kCodexEvents;
  return kClaudeEvents;
}

Error system_error(int err) {
  std::error_code ec(err, std::system_category());
  return Error{ec, ec.message()};
}

Error system_error(const std::error_code& ec) { return Error{ec, ec.message()}; }

Error own_error(std::errc kind, std::string message) { return Error{std::make_error_code(kind), std::move(message)}; }

Error not_an_object(const fs::path& path) {
  return own_error(std::errc::invalid_argument,
                   text::lossy_utf8(path.native()) + " is not a JSON object; leaving it unchanged");
}

bool has_metadata(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The file's bytes, or none when it does not exist. Only regular files are
// read, so a FIFO in the file's place cannot block the caller.
std::expected<std::optional<std::string>, Error> read_config(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(system_error(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(system_error(errno));
  std::string shown = text::lossy_utf8(path.native());
  if (!S_ISREG(st.st_mode))
    return std::unexpected(own_error(std::errc::invalid_argument, shown + " is not a regular file; leaving it unchanged"));

  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxConfigBytes)
      return std::unexpected(own_error(std::errc::file_too_large, shown + " is larger than 16 MiB; leaving it unchanged"));
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  if (!text::valid_utf8(bytes))
    return std::unexpected(own_error(std::errc::illegal_byte_sequence, shown + " is not valid UTF-8; leaving it unchanged"));
  return std::optional<std::string>(std::move(bytes));
}

std::expected<json::Value, Error> parse_config(const fs::path& path, const std::optional<std::string>& bytes) {
  if (!bytes || text::is_blank(*bytes)) return json::Value::object();
  auto parsed = json::parse(*bytes);
  if (!parsed || !parsed->is_object()) return std::unexpected(not_an_object(path));
  return std::move(*parsed);
}

// Follows a chain of symbolic links to the file it names (which may not exist yet).
std::expected<fs::path, Error> resolve_links(fs::path path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) return std::unexpected(system_error(ec));
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::unexpected(system_error(ELOOP));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates a fresh file beside `target`, named after it with "veshagent-tmp" as
// its extension plus a random suffix. New files get 0666 less the umask.
std::expected<std::pair<UniqueFd, fs::path>, Error> create_temporary(const fs::path& target, mode_t mode) {
  fs::path base = target;
  base.replace_extension("veshagent-tmp");
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".";
    for (int i = 0; i < 8; ++i) suffix += kAlphabet[random() % kAlphabet.size()];
    fs::path name = base;
    name += suffix;
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (fd) return std::pair{std::move(fd), std::move(name)};
    if (errno != EEXIST) return std::unexpected(system_error(errno));
  }
  return std::unexpected(system_error(EEXIST));
}

// Replaces `target` with `bytes` in one rename, so readers see the old or the
// new file, never a part. `mode` is the permission set to keep, if any.
std::expected<void, Error> write_atomically(const fs::path& target, std::string_view bytes, std::optional<mode_t> mode) {
  auto created = create_temporary(target, mode ? 0600 : 0666);
  if (!created) return std::unexpected(created.error());
  auto& [fd, temporary] = *created;
  auto fail = [&](int err) {
    ::unlink(temporary.c_str());
    return std::unexpected(system_error(err));
  };
  if (mode && ::fchmod(fd.get(), *mode) != 0) return fail(errno);
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  // The new name is in place; flushing the folder only narrows the crash window.
  fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) ::fsync(dir.get());
  return {};
}

std::optional<mode_t> permissions_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mode & 07777;
}

// The program path of "<path> <agent word>", where the path is single-quoted
// (a quote written '\'') or bare without shell syntax.
std::optional<std::string> program_of(std::string_view command) {
  std::size_t space = command.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view word = command.substr(space + 1);
  if (word != "claude-code" && word != "claude" && word != "codex") return std::nullopt;
  std::string_view quoted = command.substr(0, space);
  std::string path;
  if (quoted.starts_with('\'')) {
    std::size_t pos = 1;
    for (;;) {
      std::size_t close = quoted.find('\'', pos);
      if (close == std::string_view::npos) return std::nullopt;
      path.append(quoted.substr(pos, close - pos));
      if (close + 1 == quoted.size()) break;
      if (quoted.substr(close + 1, 3) != "\\''") return std::nullopt;
      path += '\'';
      pos = close + 4;
    }
  } else {
    if (quoted.empty() || quoted.find_first_of(" \t\n'\"\\$`;&|<>()*?[]{}!#") != std::string_view::npos)
      return std::nullopt;
    path = quoted;
  }
  return path;
}

json::Value entry_for(const HookEvent& event, const std::string& command) {
  json::Value entry = json::Value::object();
  entry["type"] = "command";
  entry["command"] = command;
  if (event.key == "async")
    entry["async"] = true;
  else
    entry["timeout"] = event.timeout;
  return entry;
}

// The first entry of ours among the groups of an event's array.
const json::Value* first_own_entry(const json::Value& groups) {
  if (!groups.is_array()) return nullptr;
  for (const auto& group : groups) {
    if (!group.is_object()) continue;
    auto entries = group.find("hooks");
    if (entries == group.end() || !entries->is_array()) continue;
    for (const auto& entry : *entries)
      if (is_ours(entry)) return &entry;
  }
  return nullptr;
}

// The agent's events whose value in "hooks" is there but not an array.
std::vector<std::string_view> events_not_arrays(Agent agent, const json::Value* hooks) {
  std::vector<std::string_view> blocked;
  for (const HookEvent& event : events_of(agent)) {
    const json::Value* groups = hooks ? json::member(*hooks, event.name) : nullptr;
    if (groups && !groups->is_array()) blocked.push_back(event.name);
  }
  return blocked;
}

std::string blocked_message(const std::vector<std::string_view>& events) {
  std::string names;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i) names += i + 1 == events.size() ? " and " : ", ";
    names += "\"hooks\".\"";
    names += events[i];
    names += '"';
  }
  return names + (events.size() == 1 ? " is not an array" : " are not arrays") + "; leaving the file unchanged";
}

// True when some event of the top-level "hooks" holds an entry of ours.
bool holds_ours(const json::Value& top) {
  const json::Value* hooks = json::member(top, "hooks");
  if (!hooks || !hooks->is_object()) return false;
  for (const auto& [_, groups] : hooks->items())
    if (first_own_entry(groups)) return true;
  return false;
}

// What the user's file held before our first install, read from its backup:
// nothing when there is no backup or only one of ours (an earlier release made
// it from a file we had written), unknown when the backup cannot be read as
// JSON (the user's, edited by hand), so that nothing the user may have had goes.
struct Before {
  enum class Kind { Nothing, Known, Unknown } kind = Kind::Nothing;
  json::Value top;           // Known: the user's object
  std::string bytes;         // Known: the backup as written
  bool backup_ours = false;  // the backup holds our hooks

  bool had(std::string_view key) const {
    return kind == Kind::Unknown || (kind == Kind::Known && json::member(top, key));
  }
  bool had_event(std::string_view event) const {
    if (kind != Kind::Known) return kind == Kind::Unknown;
    const json::Value* hooks = json::member(top, "hooks");
    return hooks && json::member(*hooks, event);
  }
};

Before before_install(const fs::path& backup) {
  if (!has_metadata(backup)) return {};
  auto bytes = read_config(backup);
  if (!bytes || !*bytes) return {Before::Kind::Unknown, {}, {}, false};
  auto top = parse_config(backup, *bytes);
  if (!top) return {Before::Kind::Unknown, {}, {}, false};
  if (holds_ours(*top)) return {Before::Kind::Nothing, {}, {}, true};
  return {Before::Kind::Known, std::move(*top), std::move(**bytes), false};
}

std::string serialise(const json::Value& object) {
  std::string out = json::dump_pretty(object, 2);
  out += '\n';
  return out;
}

std::expected<void, Error> save_bytes(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(system_error(ec));
  }
  // Rewrite what a link points at, so a settings file kept elsewhere stays linked.
  auto target = resolve_links(path);
  if (!target) return std::unexpected(target.error());
  if (target->has_parent_path()) {
    fs::create_directories(target->parent_path(), ec);
    if (ec) return std::unexpected(system_error(ec));
  }
  return write_atomically(*target, bytes, permissions_of(*target));
}

}  // namespace

fs::path config_path(Agent agent, const fs::path& home) {
  return agent == Agent::Codex ? home / ".codex" / "hooks.json" : home / ".claude" / "settings.json";
}

fs::path backup_path(const fs::path& config) {
  fs::path backup = config;
  backup += ".veshagent-backup";
  return backup;
}

std::string hook_command(const fs::path& hook_program, Agent agent) {
  std::string path = text::lossy_utf8(hook_program.native());
  std::string command = "'";
  for (char c : path) {
    if (c == '\'')
      command += "'\\''";
    else
      command += c;
  }
  command += "' ";
  command += wire_name(agent);
  return command;
}

bool is_ours(const json::Value& entry) {
  const std::string* command = json::string_member(entry, "command");
  if (!command) return false;
  auto program = program_of(*command);
  if (!program) return false;
  std::string_view name = *program;
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name == "veshagent-hook" || name == "fendle-hook";  // the latter from an earlier release
}

bool installed_in(const json::Value& top) {
  const json::Value* hooks = json::member(top, "hooks");
  const json::Value* stop = hooks ? json::member(*hooks, "Stop") : nullptr;
  return stop && first_own_entry(*stop) != nullptr;
}

bool strip_ours(json::Value& hooks, const std::function<bool(std::string_view event)>& keep) {
  if (!hooks.is_object()) return false;
  bool dropped = false;
  std::vector<std::string> keys;
  for (const auto& [key, _] : hooks.items()) keys.push_back(key);
  for (const auto& key : keys) {
    json::Value& groups = hooks[key];
    if (!groups.is_array()) continue;
    bool dropped_here = false;
    json::Value kept = json::Value::array();
    for (auto& group : groups) {
      auto entries = group.is_object() ? group.find("hooks") : group.end();
      if (!group.is_object() || entries == group.end() || !entries->is_array() || entries->empty()) {
        kept.push_back(std::move(group));
        continue;
      }
      json::Value left = json::Value::array();
      for (auto& entry : *entries) {
        if (is_ours(entry))
          dropped_here = true;
        else
          left.push_back(std::move(entry));
      }
      if (left.empty()) continue;
      *entries = std::move(left);
      kept.push_back(std::move(group));
    }
    dropped = dropped || dropped_here;
    // Erasing keeps the other keys in their places.
    if (kept.empty() && dropped_here && !(keep && keep(key)))
      hooks.erase(key);
    else
      groups = std::move(kept);
  }
  return dropped;
}

std::expected<json::Value, Error> load(const fs::path& path) {
  auto bytes = read_config(path);
  if (!bytes) return std::unexpected(bytes.error());
  return parse_config(path, *bytes);
}

std::expected<void, Error> save(const fs::path& path, const json::Value& object) {
  std::string bytes;
  try {
    bytes = serialise(object);
  } catch (const std::exception& e) {
    return std::unexpected(own_error(std::errc::invalid_argument, e.what()));
  }
  return save_bytes(path, bytes);
}

std::expected<fs::path, Error> install(Agent agent, const fs::path& home, const fs::path& hook_program) {
  fs::path path = config_path(agent, home);
  auto bytes = read_config(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto top = parse_config(path, *bytes);
  if (!top) return std::unexpected(top.error());
  const json::Value* existing = json::member(*top, "hooks");
  if (existing && !existing->is_object())
    return std::unexpected(own_error(std::errc::invalid_argument, "\"hooks\" is not an object; leaving it unchanged"));
  // An event we cannot add to would leave the hooks half installed.
  if (auto blocked = events_not_arrays(agent, existing); !blocked.empty())
    return std::unexpected(own_error(std::errc::invalid_argument, blocked_message(blocked)));

  // A one-time copy of the file as the user had it, from the bytes just read.
  // A file that holds our hooks already is not that file; a backup of ours
  // (an earlier release made it from a file we had written) gives way to the
  // user's file once there is one.
  fs::path backup = backup_path(path);
  Before before = before_install(backup);
  if (*bytes && !holds_ours(*top) && before.kind == Before::Kind::Nothing) {
    if (auto copied = write_atomically(backup, **bytes, permissions_of(path)); !copied)
      return std::unexpected(copied.error());
    before = {Before::Kind::Known, *top, **bytes, false};
  }

  try {
    json::Value& hooks = (*top)["hooks"];
    if (hooks.is_null()) hooks = json::Value::object();
    // Our events emptied here are filled again in their places; any other
    // array emptied of ours goes unless the user had it.
    strip_ours(hooks, [&](std::string_view event) {
      for (const HookEvent& own : events_of(agent))
        if (own.name == event) return true;
      return before.had_event(event);
    });
    std::string command = hook_command(hook_program, agent);
    for (const HookEvent& event : events_of(agent)) {
      // Present values are arrays (checked above); a missing event goes at the end.
      json::Value& groups = hooks[std::string(event.name)];
      if (groups.is_null()) groups = json::Value::array();
      json::Value group = json::Value::object();
      group["hooks"] = json::Value::array({entry_for(event, command)});
      groups.push_back(std::move(group));
    }
  } catch (const std::exception& e) {
    return std::unexpected(own_error(std::errc::invalid_argument, e.what()));
  }
  if (auto saved = save(path, *top); !saved) return std::unexpected(saved.error());
  return path;
}

std::expected<bool, Error> uninstall(Agent agent, const fs::path& home) {
  fs::path path = config_path(agent, home);
  if (!has_metadata(path)) return false;
  auto top = load(path);
  if (!top) return std::unexpected(top.error());
  // Every entry of ours goes, with or without the "Stop" marker: one left
  // behind would keep running the hook. So does a "hooks" object or event
  // array that install made and that holds nothing else; what the user had
  // (the backup tells) stays where it was, even empty.
  const fs::path backup = backup_path(path);
  const Before before = before_install(backup);
  auto hooks = top->find("hooks");
  const bool stripped = hooks != top->end() && hooks->is_object() &&
                        strip_ours(*hooks, [&](std::string_view event) { return before.had_event(event); });
  if (stripped && hooks->empty() && !before.had("hooks")) top->erase("hooks");
  // With no backup, or only one of ours, the file was created by an install,
  // and when it now holds nothing it goes again, with its folder when nothing
  // else is in it, so that removing the hooks leaves no trace. A backup of
  // ours goes too, also when an earlier uninstall left the hooks out already.
  std::error_code ec;
  if (!stripped && !before.backup_ours) return false;
  if (before.backup_ours && !fs::remove(backup, ec) && ec) return std::unexpected(system_error(ec));
  if (top->empty() && before.kind == Before::Kind::Nothing && !fs::is_symlink(path, ec) && fs::remove(path, ec)) {
    fs::remove(path.parent_path(), ec);  // fails, as meant, on a folder that is not empty
    return stripped;
  }
  if (!stripped) return false;
  // Back to what the user had: their own bytes, spacing and all.
  const bool as_before = before.kind == Before::Kind::Known && *top == before.top;
  auto saved = as_before ? save_bytes(path, before.bytes) : save(path, *top);
  if (!saved) return std::unexpected(saved.error());
  return true;
}

bool is_installed(Agent agent, const fs::path& home) {
  auto top = load(config_path(agent, home));
  return top && installed_in(*top);
}

bool needs_upgrade(Agent agent, const fs::path& home) {
  auto top = load(config_path(agent, home));
  if (!top || !installed_in(*top)) return false;
  const json::Value& hooks = *json::member(*top, "hooks");
  for (const HookEvent& event : events_of(agent)) {
    const json::Value* groups = json::member(hooks, event.name);
    const json::Value* entry = groups ? first_own_entry(*groups) : nullptr;
    if (!entry) return true;
    if (event.name == "PermissionRequest") {
      const json::Value* async = json::member(*entry, "async");
      if (async && async->is_boolean() && async->get<bool>()) return true;
    }
  }
  return false;
}

std::optional<std::string> installed_hook_command(Agent agent, const fs::path& home) {
  auto top = load(config_path(agent, home));
  if (!top) return std::nullopt;
  const json::Value* hooks = json::member(*top, "hooks");
  const json::Value* stop = hooks ? json::member(*hooks, "Stop") : nullptr;
  const json::Value* entry = stop ? first_own_entry(*stop) : nullptr;
  if (!entry) return std::nullopt;
  return *json::string_member(*entry, "command");
}

std::optional<fs::path> hook_program_of(std::string_view command) {
  auto program = program_of(command);
  if (!program) return std::nullopt;
  return fs::path(std::move(*program));
}

}  // namespace vesh::installer
