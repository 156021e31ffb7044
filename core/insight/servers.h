// Local development servers: which processes of this machine listen on TCP
// ports (from lsof and ps), and stopping one of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesh {

struct DevServer {
  std::uint32_t pid = 0;
  std::uint16_t port = 0;
  std::string process;    // command name as lsof reports it
  std::string framework;  // label from the framework table, or the capitalised name
  std::string cwd;        // "" when unknown
  std::string command;    // full command line, white space collapsed; "" when unknown
  std::uint64_t uptime_seconds = 0;

  bool operator==(const DevServer&) const = default;
};

namespace servers {

// How long one lsof or ps may take before it is killed (stale mounts can hang them).
inline constexpr std::chrono::milliseconds tool_time_limit{10'000};

// Listening servers that look like development servers, by port. Never fails:
// a tool that is missing or stuck gives fewer fields or records.
std::vector<DevServer> list();

// Sends SIGTERM to `pid`, but only when it is a listed dev server of this user
// that is still the same process (same start time) at the moment of signalling.
// Refuses 0, 1, ids beyond the kernel's range and this process.
bool stop(std::uint32_t pid);

// The child's standard output, lossily decoded; none when it cannot be started.
std::optional<std::string> run(const std::string& program, const std::vector<std::string>& args);

struct Listener {
  std::uint32_t pid = 0;
  std::uint16_t port = 0;
  std::string process;
  bool operator==(const Listener&) const = default;
};

struct PsEntry {
  std::uint64_t uptime_seconds = 0;
  std::string command;
  bool operator==(const PsEntry&) const = default;
};

// `lsof -Fpcn` output: one entry per (pid, port), ordered by pid then port.
std::vector<Listener> parse_lsof_listen(std::string_view output);
// `lsof -Fpn` output of the cwd descriptors: pid → working folder.
std::map<std::uint32_t, std::string> parse_lsof_cwd(std::string_view output);
// `ps -o pid=,etime=,command=` output: pid → uptime and command line.
std::map<std::uint32_t, PsEntry> parse_ps(std::string_view output);
// ps elapsed time, [[dd-]hh:]mm:ss, in seconds.
std::optional<std::uint64_t> parse_etime(std::string_view text);

// `home` is the user's home folder; a working folder inside it counts as a project.
bool is_dev_server(std::string_view process, std::string_view cwd, std::string_view command, std::uint16_t port,
                   std::string_view home);
std::string detect_framework(std::string_view process, std::string_view command, std::uint16_t port);

// Distinct pids as decimal text, sorted as text, joined with commas.
std::string pid_list(const std::vector<Listener>& listeners);

// The start time (clock ticks after boot) from the text of /proc/<pid>/stat.
std::optional<std::uint64_t> parse_stat_start_time(std::string_view stat);

}  // namespace servers
}  // namespace vesh
