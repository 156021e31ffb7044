/*
 * Finds processes that listen on TCP ports and keeps those that look like development servers.
 * list runs lsof once for listeners, then lsof again for their working folders and ps for uptime
 * and command line, both restricted to the comma-joined pid list. The parse functions turn each
 * tool's output into records or pid-keyed maps. list joins these, filters with is_dev_server,
 * labels with detect_framework and sorts by port. stop records a process's /proc identity (start
 * time and uids), requires it to appear in a fresh list, then signals only if the identity still
 * matches, through a pidfd when the kernel offers one.
 */
#include "core/insight/servers.h"

#include "core/util/decimal.h"
#include "core/util/fd.h"
#include "core/util/process.h"
#include "core/util/text.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

namespace vesh::servers {

namespace {

// Matched by is_runtime either exactly or with a version-like suffix.
constexpr std::array<std::string_view, 16> runtime_names = {
    "node", "bun",      "deno",     "python",  "python3", "ruby",     "java",   "php",
    "go",   "uvicorn",  "gunicorn", "workerd", "esbuild", "beam.smp", "dotnet", "cargo"};

// Matched as substrings anywhere in the lowercased process name.
constexpr std::array<std::string_view, 4> database_parts = {"postgres", "redis", "mysql", "mongod"};

// Searched in order against the lowercased command line, and the first substring found wins: a
// command holding both "vite" and "storybook" is labelled Vite.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> framework_table = {{
    {"next", "Next.js"},     {"vite", "Vite"},         {"expo", "Expo"},         {"astro", "Astro"},
    {"nuxt", "Nuxt"},        {"remix", "Remix"},       {"storybook", "Storybook"}, {"remotion", "Remotion"},
    {"wrangler", "Wrangler"}, {"workerd", "Wrangler"}, {"uvicorn", "FastAPI"},   {"fastapi", "FastAPI"},
    {"manage.py", "Django"}, {"flask", "Flask"},       {"gunicorn", "Gunicorn"}, {"rails", "Rails"},
    {"puma", "Rails"},       {"webpack", "Webpack"},   {"postgres", "Postgres"}, {"redis", "Redis"},
    {"jupyter", "Jupyter"},  {"streamlit", "Streamlit"},
}};

// Calls f(line) for each non-empty line; a carriage return before a line feed is dropped.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The carriage return is only stripped when a line feed follows, so a last line without one
    // keeps it: "a\r\nb" yields "a" and "b".
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) f(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

bool is_runtime(std::string_view name) {
  for (auto r : runtime_names) {
    if (name == r) return true;
    // Suffix rule: the runtime name must be followed by '.' or '3'. So "python3.12" and "ruby3"
    // match, but "goland" does not.
    if (name.size() > r.size() && name.starts_with(r) && (name[r.size()] == '.' || name[r.size()] == '3')) return true;
  }
  return false;
}

bool is_database(std::string_view name) {
  // A substring test, so names such as "redis-server" or "postgres: writer" match.
  return std::ranges::any_of(database_parts, [&](auto part) { return name.find(part) != std::string_view::npos; });
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

// What is left of `cwd` below `home`, or none when it is not inside it.
std::optional<std::string_view> inside_home(std::string_view cwd, std::string_view home) {
  home = without_trailing_slashes(home);
  if (!home.starts_with('/')) return std::nullopt;  // unset, relative or "/": no home rule
  if (!cwd.starts_with(home)) return std::nullopt;
  std::string_view rest = cwd.substr(home.size());
  if (!rest.empty() && rest[0] != '/') return std::nullopt;  // /home/ann2 is not inside /home/ann
  while (rest.starts_with('/')) rest.remove_prefix(1);
  // Example: with home "/home/ann", cwd "/home/ann/proj/" gives "proj", and cwd "/home/ann" gives
  // "", which means inside but the home folder itself.
  return without_trailing_slashes(rest);
}

// HOME is canonicalised, or used as given if that fails. Only without HOME is the passwd entry's
// folder used, and it is not canonicalised. An empty result never matches in inside_home, because
// it does not start with '/'.
std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) {
    // lsof reports real paths: compare with the real home folder.
    std::error_code ec;
    auto real = std::filesystem::canonical(home, ec);
    return ec ? std::string(home) : real.string();
  }
  std::array<char, 4096> buf{};
  passwd pw{}, *found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

// Reads a small /proc file whole; none when it cannot be read.
std::optional<std::string> read_proc_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string data;
  char buf[4096];
  // Reads to end of file in 4 KiB chunks and retries on EINTR. Any other error, or more than 1 MiB
  // (1u << 20), gives none.
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > (1u << 20)) return std::nullopt;
  }
  return data;
}

// What makes a pid the same process of the same user over time.
struct Identity {
  // Clock ticks after boot, from field 22 of /proc/<pid>/stat.
  std::uint64_t start_time = 0;
  std::uint32_t real_uid = 0;
  std::uint32_t effective_uid = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(std::uint32_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  auto stat = read_proc_file(dir + "/stat");
  auto status = read_proc_file(dir + "/status");
  if (!stat || !status) return std::nullopt;
  auto start = parse_stat_start_time(*stat);
  if (!start) return std::nullopt;
  // The leading newline makes only a line that begins with "Uid:" match. The 5 in at + 5 below
  // skips exactly "\nUid:". The line lists real, effective, saved and filesystem uids, and only
  // the first two are used.
  std::size_t at = status->find("\nUid:");
  if (at == std::string::npos) return std::nullopt;
  std::string_view uid_line(*status);
  uid_line = uid_line.substr(at + 5);
  uid_line = uid_line.substr(0, uid_line.find('\n'));
  auto uids = text::split_white_space(uid_line);
  if (uids.size() < 2) return std::nullopt;
  auto real = decimal::parse_unsigned<std::uint32_t>(uids[0]);
  auto effective = decimal::parse_unsigned<std::uint32_t>(uids[1]);
  if (!real || !effective) return std::nullopt;
  return Identity{*start, *real, *effective};
}

bool signal_if_same(std::uint32_t pid, const Identity& expected) {
  const auto target = static_cast<pid_t>(pid);
#ifdef SYS_pidfd_open
  // A pidfd pins the process: once its identity is checked through it, the
  // signal cannot reach a newcomer that took over the id.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, target, 0)));
  if (pidfd) {
    if (identity_of(pid) != expected) return false;
    return ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGTERM, nullptr, 0) == 0;
  }
  // Any failure of pidfd_open other than the kernel lacking the call, such as the process being
  // gone, refuses. Only ENOSYS falls back to the identity check followed by kill.
  if (errno != ENOSYS) return false;
#endif
  if (identity_of(pid) != expected) return false;
  return ::kill(target, SIGTERM) == 0;
}

}  // namespace

// The program name becomes argv[0]. None means process::run could not run it at all; a timed-out
// run still yields its output.
std::optional<std::string> run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = process::run(argv, tool_time_limit);
  if (!result) return std::nullopt;
  std::string_view out = result->out;
  // A killed tool may stop mid-line; a cut line could read as a wrong port.
  if (result->timed_out) {
    std::size_t last = out.rfind('\n');
    // Example: "p12\nn*:3000\nn*:30" keeps "p12\nn*:3000\n". Output with no newline at all becomes
    // empty.
    out = out.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }
  return text::lossy_utf8(out);
}

// lsof field output tags each line with a letter. A 'p' or 'c' line sets state that applies to the
// 'n' lines after it.
std::vector<Listener> parse_lsof_listen(std::string_view output) {
  std::map<std::pair<std::uint32_t, std::uint16_t>, std::string> found;
  std::uint32_t pid = 0;
  std::string name;
  for_each_line(output, [&](std::string_view line) {
    // for_each_line passes only non-empty lines, so line[0] and substr(1) are in range.
    std::string_view value = line.substr(1);
    switch (line[0]) {
      case 'p':
        // An unparsable pid becomes 0, which pid_list later leaves out.
        pid = decimal::parse_unsigned<std::uint32_t>(value).value_or(0);
        break;
      case 'c':
        name = value;
        break;
      case 'n': {
        std::size_t colon = value.rfind(':');
        // Taking the text after the last colon handles both "*:3000" and "[::1]:5173". A name like
        // "*:*" gives no port and is dropped.
        auto port = decimal::parse_unsigned<std::uint16_t>(colon == std::string_view::npos ? value : value.substr(colon + 1));
        // try_emplace keeps the first name for a repeated (pid, port), so one port listened on
        // over IPv4 and IPv6 yields one entry. The map orders entries by pid, then port.
        if (port) found.try_emplace({pid, *port}, name);
        break;
      }
      default:
        break;
    }
  });
  std::vector<Listener> out;
  out.reserve(found.size());
  for (auto& [key, process] : found) out.push_back({key.first, key.second, std::move(process)});
  return out;
}

std::map<std::uint32_t, std::string> parse_lsof_cwd(std::string_view output) {
  std::map<std::uint32_t, std::string> folders;
  std::uint32_t pid = 0;
  for_each_line(output, [&](std::string_view line) {
    if (line[0] == 'p') pid = decimal::parse_unsigned<std::uint32_t>(line.substr(1)).value_or(0);
    else if (line[0] == 'n') folders[pid] = line.substr(1);
  });
  return folders;
}

std::map<std::uint32_t, PsEntry> parse_ps(std::string_view output) {
  std::map<std::uint32_t, PsEntry> table;
  for_each_line(output, [&](std::string_view line) {
    // Token 0 is the pid, token 1 the etime, and the rest is the command, rejoined with single
    // spaces. Lines whose pid or etime do not parse are skipped, and a repeated pid overwrites.
    auto tokens = text::split_white_space(line);
    if (tokens.size() < 2) return;
    auto pid = decimal::parse_unsigned<std::uint32_t>(tokens[0]);
    auto uptime = parse_etime(tokens[1]);
    if (!pid || !uptime) return;
    std::string command;
    for (std::size_t i = 2; i < tokens.size(); ++i) {
      if (i > 2) command += ' ';
      command += tokens[i];
    }
    table[*pid] = PsEntry{*uptime, std::move(command)};
  });
  return table;
}

// Example: "2-03:04:05" gives 2·86400 + 3·3600 + 4·60 + 5 = 183845, and "04:05" gives 245. One
// field or four fields give none. Minutes and seconds are not range-checked: "99:99" gives 6039.
std::optional<std::uint64_t> parse_etime(std::string_view text) {
  std::uint64_t days = 0;
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    auto d = decimal::parse_unsigned<std::uint64_t>(text.substr(0, dash));
    if (!d) return std::nullopt;
    days = *d;
    text.remove_prefix(dash + 1);
  }
  std::vector<std::uint64_t> parts;
  for (;;) {
    std::size_t colon = text.find(':');
    auto part = decimal::parse_unsigned<std::uint64_t>(text.substr(0, colon));
    if (!part) return std::nullopt;
    parts.push_back(*part);
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  std::uint64_t hours = 0, minutes = 0, seconds = 0;
  if (parts.size() == 3) {
    hours = parts[0], minutes = parts[1], seconds = parts[2];
  } else if (parts.size() == 2) {
    minutes = parts[0], seconds = parts[1];
  } else {
    return std::nullopt;
  }
  // The figures come from outside: a sum that does not fit is no time at all.
  std::uint64_t total = 0, term = 0;
  for (auto [count, unit] : {std::pair{days, 86'400ull}, {hours, 3'600ull}, {minutes, 60ull}, {seconds, 1ull}}) {
    if (__builtin_mul_overflow(count, unit, &term) || __builtin_add_overflow(total, term, &total)) return std::nullopt;
  }
  return total;
}

bool is_dev_server(std::string_view process, std::string_view cwd, std::string_view command, std::uint16_t port,
                   std::string_view home) {
  // Ports below 1024 never count.
  if (port < 1024) return false;
  const std::string name = text::to_lower(process);
  if (name.find("helper") != std::string::npos || command.find(".app/Contents/") != std::string_view::npos)
    return false;
  const bool runtime_or_database = is_runtime(name) || is_database(name);
  // Inside home, runtimes and databases always count, as does any other process whose folder lies
  // below home and whose command is not a system path. Outside home, only runtimes and databases
  // count. Example: "myapp" in /home/ann/proj counts, but the same process in /home/ann does not.
  if (auto below = inside_home(cwd, home)) {
    if (runtime_or_database) return true;
    // A project folder, not the home folder itself, and no system daemon.
    return !below->empty() && !command.starts_with("/System/") && !command.starts_with("/usr/libexec/");
  }
  return runtime_or_database;
}

std::string detect_framework(std::string_view process, std::string_view command, std::uint16_t port) {
  const std::string lower = text::to_lower(command);
  for (auto [pattern, label] : framework_table)
    if (lower.find(pattern) != std::string::npos) return std::string(label);
  // Only after no table pattern matched.
  if (port == 8081) return "Metro";
  std::string label(process);
  // Capitalises only an ASCII lowercase first letter: "caddy" becomes "Caddy".
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

std::string pid_list(const std::vector<Listener>& listeners) {
  std::set<std::string> pids;
  // ps refuses a list holding 0 as a whole; such a listener has no process to ask about.
  for (const auto& l : listeners)
    if (l.pid != 0) pids.insert(std::to_string(l.pid));
  std::string out;
  // The set orders the pids as text, so "100" comes before "99".
  for (const auto& p : pids) {
    if (!out.empty()) out += ',';
    out += p;
  }
  return out;
}

std::optional<std::uint64_t> parse_stat_start_time(std::string_view stat) {
  // The command name in parentheses may hold spaces and ")"; fields resume after the last ")".
  std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  auto fields = text::split_white_space(stat.substr(close + 1));
  // After ")", the first token is field 3 (the state), so field n sits at index n - 3.
  constexpr std::size_t start_time_index = 22 - 3;  // field 22; the fields after ")" start at field 3
  if (fields.size() <= start_time_index) return std::nullopt;
  return decimal::parse_unsigned<std::uint64_t>(fields[start_time_index]);
}

std::vector<DevServer> list() {
  auto listening = run("lsof", {"-nP", "-iTCP", "-sTCP:LISTEN", "-Fpcn"});
  if (!listening) return {};
  const auto listeners = parse_lsof_listen(*listening);
  if (listeners.empty()) return {};

  const std::string pids = pid_list(listeners);
  std::map<std::uint32_t, std::string> folders;
  // -a joins -d cwd and -p with AND, so only the cwd descriptors of the listed pids are reported.
  if (auto out = run("lsof", {"-a", "-d", "cwd", "-p", pids, "-Fpn"})) folders = parse_lsof_cwd(*out);
  std::map<std::uint32_t, PsEntry> table;
  if (auto out = run("ps", {"-o", "pid=,etime=,command=", "-p", pids})) table = parse_ps(*out);

  const std::string home = home_folder();
  std::vector<DevServer> servers;
  for (const auto& l : listeners) {
    DevServer s;
    s.pid = l.pid;
    s.port = l.port;
    s.process = l.process;
    if (auto it = folders.find(l.pid); it != folders.end()) s.cwd = it->second;
    // A pid that ps did not report keeps an empty command and an uptime of 0.
    if (auto it = table.find(l.pid); it != table.end()) {
      s.uptime_seconds = it->second.uptime_seconds;
      s.command = it->second.command;
    }
    if (!is_dev_server(s.process, s.cwd, s.command, s.port, home)) continue;
    s.framework = detect_framework(s.process, s.command, s.port);
    servers.push_back(std::move(s));
  }
  // Stable, so entries on the same port keep the listener order, which is by pid.
  std::ranges::stable_sort(servers, {}, &DevServer::port);
  return servers;
}

bool stop(std::uint32_t pid) {
  // 0 and ids beyond pid_t's range would reach a process group or every process.
  if (pid <= 1 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  if (static_cast<pid_t>(pid) == ::getpid()) return false;
  // Taken before the listing, so the signal goes out only if the process is still the one that was
  // checked here.
  auto before = identity_of(pid);
  const auto uid = static_cast<std::uint32_t>(::getuid());
  // Both the real and the effective uid must equal our real uid.
  if (!before || before->real_uid != uid || before->effective_uid != uid) return false;
  auto listed = list();
  if (std::ranges::none_of(listed, [&](const DevServer& s) { return s.pid == pid; })) return false;
  return signal_if_same(pid, *before);
}

}  // namespace vesh::servers
