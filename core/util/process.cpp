#include "core/util/process.h"

#include "core/util/fd.h"
#include "core/util/file_limit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace vesh::process {

namespace {

using Clock = std::chrono::steady_clock;

// After SIGKILL a child normally goes at once; one stuck in the kernel is left
// to a background reaper rather than blocking the caller.
constexpr auto kill_grace = std::chrono::seconds(2);

std::error_code last_error() { return {errno, std::generic_category()}; }

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Reaps the child, waiting until `until`; false when it is still running then.
// `status` is left alone when there is nothing to reap.
bool reap(pid_t pid, Clock::time_point until, int& status) {
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // not ours to wait for any more
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The program's path as execvp would find it; empty when there is none.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (folder.empty()) folder = ".";  // an empty entry is the working folder
    std::string candidate;
    candidate.reserve(folder.size() + 1 + name.size());
    candidate.append(folder).append(1, '/').append(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// Writes errno to the parent and ends the child; from between fork and exec.
[[noreturn]] void fail_child(int report) noexcept {
  const int error = errno;
  [[maybe_unused]] ssize_t n = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// Makes `to` a copy of `from` that the program keeps; from between fork and exec.
bool onto(int from, int to) noexcept {
  if (from < 0) return false;
  if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
  return ::dup2(from, to) == to;
}

// What a child execs, made before the fork: between fork and exec only
// async-signal-safe calls are allowed.
struct ExecPlan {
  std::string program;
  std::vector<char*> args;
};

std::expected<ExecPlan, std::error_code> plan_exec(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  ExecPlan plan{find_program(argv[0]), {}};
  if (plan.program.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  plan.args.reserve(argv.size() + 1);
  for (const auto& a : argv) plan.args.push_back(const_cast<char*>(a.c_str()));
  plan.args.push_back(nullptr);
  return plan;
}

// Signals stay blocked from the fork until the child has the standard
// handlers back (reset_signals_in_child): ours, run in a child, would write
// to our own signal pipe.
pid_t fork_with_signals_blocked() noexcept {
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid != 0) {
    const int saved = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
  }
  return pid;
}

// From between fork and exec: the standard handlers first, then no signal blocked.
void reset_signals_in_child() noexcept {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

void close_on_exec_from(int lowest) noexcept {
  if (::close_range(static_cast<unsigned>(lowest), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: one by one up to the limit.
  rlimit limit{};
  const long top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                       ? static_cast<long>(limit.rlim_cur)
                       : 65536;
  for (long fd = lowest; fd < top; ++fd) {
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

std::expected<void, std::error_code> start_detached(const std::vector<std::string>& argv, const std::string& folder) {
  auto plan = plan_exec(argv);
  if (!plan) return std::unexpected(plan.error());

  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) return std::unexpected(last_error());
  UniqueFd report_read(report_pipe[0]), report_write(report_pipe[1]);

  const pid_t middle = fork_with_signals_blocked();
  if (middle < 0) return std::unexpected(last_error());
  if (middle == 0) {
    // A new session, then a grandchild that init adopts once we end here.
    ::setsid();
    const pid_t child = ::fork();
    if (child < 0) fail_child(report_write.get());
    if (child > 0) ::_exit(0);
    reset_signals_in_child();
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) fail_child(report_write.get());
    // The report pipe is close-on-exec already: it tells the parent the exec
    // happened by closing.
    close_on_exec_from(3);
    file_limit::restore_in_child();  // after the marking, which goes up to the limit
    ::execve(plan->program.c_str(), plan->args.data(), environ);
    fail_child(report_write.get());
  }
  report_write.reset();
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  while ((got = ::read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof error)) return std::unexpected(std::error_code(error, std::generic_category()));
  if (got != 0) return std::unexpected(std::make_error_code(std::errc::io_error));
  return {};
}

std::expected<Output, std::error_code> run(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(last_error());
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(last_error());
  UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  // Forked by hand rather than spawned: the child's descriptor limit goes
  // back to the user's, which spawning cannot do.
  auto plan = plan_exec(argv);
  if (!plan) return std::unexpected(plan.error());
  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) return std::unexpected(last_error());
  UniqueFd report_read(report_pipe[0]), report_write(report_pipe[1]);

  const pid_t pid = fork_with_signals_blocked();
  if (pid < 0) return std::unexpected(last_error());
  if (pid == 0) {
    // Own process group, so a time-out can kill helpers the child started too.
    ::setpgid(0, 0);
    reset_signals_in_child();
    const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!onto(empty, 0) || !onto(out_write.get(), 1) || !onto(err_write.get(), 2)) fail_child(report_write.get());
    // Descriptors libraries opened without close-on-exec stay with us.
    close_on_exec_from(3);
    file_limit::restore_in_child();
    ::execve(plan->program.c_str(), plan->args.data(), environ);
    fail_child(report_write.get());
  }
  report_write.reset();
  out_write.reset();
  err_write.reset();
  {
    int error = 0;
    ssize_t got;
    while ((got = ::read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got != 0) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (got != static_cast<ssize_t>(sizeof error)) return std::unexpected(std::make_error_code(std::errc::io_error));
      return std::unexpected(std::error_code(error, std::generic_category()));
    }
  }

  const auto deadline = Clock::now() + limit;
  Output result;
  pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buf[16384];
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left + 1, 60'000)));
    if (n < 0) {
      if (errno == EINTR) continue;
      result.timed_out = true;  // cannot watch the child any more; treat it as stuck
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  out_read.reset();
  err_read.reset();

  int status = -1;  // stays so when the child was reaped elsewhere (SIGCHLD ignored)
  if (!result.timed_out && reap(pid, deadline, status)) {
    result.exit_code = exit_code_of(status);
    return result;
  }
  result.timed_out = true;
  ::kill(-pid, SIGKILL);
  if (reap(pid, Clock::now() + kill_grace, status)) {
    result.exit_code = exit_code_of(status);
    return result;
  }
  std::thread([pid] {
    int s = 0;
    while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return result;
}

}  // namespace vesh::process
