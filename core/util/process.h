// Child processes started from an argument list (never through a shell), with a
// time-limit and both output pipes drained so a chatty or stuck child cannot
// block the caller.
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

}  // namespace vesh::process
