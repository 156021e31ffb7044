// Child processes started from an argument list (never through a shell): run
// with a time-limit and both output pipes drained so a chatty or stuck child
// cannot block the caller, or started detached to outlive us. Either way a
// child gets no descriptor of ours beyond standard input, output and error,
// and the user's limit on open descriptors (see file_limit.h).
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace vesh::process {

struct Output {
  int exit_code = -1;      // -1 when the child ended by a signal
  bool timed_out = false;  // killed because the time-limit passed
  std::string out;
  std::string err;
};

// Runs argv[0], looked up on PATH, with the given arguments; standard input is
// empty. The child gets its own process group, and when `limit` passes the
// whole group is killed and what it printed so far is returned. Fails only when
// the program cannot be started.
std::expected<Output, std::error_code> run(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// Starts argv[0], looked up on PATH, in `folder` (unless empty), detached: in
// its own session and not our child, so it runs on after we quit. It keeps our
// standard input, output and error and nothing else. Returns once the program
// is running, or why it could not start (not found, folder missing, exec
// refused).
std::expected<void, std::error_code> start_detached(const std::vector<std::string>& argv,
                                                    const std::string& folder = {});

// Marks every descriptor from `lowest` up close-on-exec. Async-signal-safe, for
// a child between fork and exec: descriptors libraries open without the flag
// (libcurl's wake-up socket pair, for one) then stay behind at exec.
void close_on_exec_from(int lowest) noexcept;

}  // namespace vesh::process
