// The event server of a bus benchmark in a child process of its own, so that
// its threads and descriptors are counted apart from the load's. The child
// runs serve(control, result), which writes one byte 1 to `result` once it
// listens; the parent then talks to it through `control` and `result`.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <optional>

namespace bench {

struct ForkedServer {
  pid_t pid;
  int control;  // the parent's end: what it tells the server
  int result;   // the parent's end: what the server tells it
};

template <typename Serve>
std::optional<ForkedServer> fork_server(Serve serve) {
  int control[2], result[2];
  if (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(control[1]);
    ::close(result[0]);
    ::_exit(serve(control[0], result[1]));
  }
  ::close(control[0]);
  ::close(result[1]);
  char ready = 0;
  if (pid < 0 || ::read(result[0], &ready, 1) != 1 || ready != 1) return std::nullopt;
  return ForkedServer{pid, control[1], result[0]};
}

}  // namespace bench
