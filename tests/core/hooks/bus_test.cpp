#include "core/hooks/bus.h"
#include "core/hooks/bus_io.h"
#include "core/util/text.h"

#include "tests/support/recording_handler.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

// The moment between the server's last look at a connection it lets go and
// the shut of its reading, made to happen on purpose: once armed, the next
// time the server finds nothing unread on a connection, the armed bytes are
// sent to it right after that answer. (The program's own ioctl comes before
// the C library's.)
namespace slip {
std::atomic<int> client{-1};
std::string bytes;
std::atomic<std::size_t> sent{0};

void arm(int fd, std::string data) {
  bytes = std::move(data);
  sent = 0;
  client = fd;
}
}  // namespace slip

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  const long result = ::syscall(SYS_ioctl, fd, request, arg);
  if (request == FIONREAD && result == 0 && *static_cast<int*>(arg) == 0) {
    if (const int client = slip::client.exchange(-1); client >= 0) {
      const ssize_t n = ::send(client, slip::bytes.data(), slip::bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      slip::sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }
  return static_cast<int>(result);
}

namespace vesh::bus {
namespace {

using testing::RecordingHandler;
using testing::TempDir;
using namespace std::chrono_literals;

// A name with a number, as the sessions of a test are called. Built by
// appending: GCC 12 warns wrongly on `"s" + std::to_string(i)` once inlined.
std::string numbered(std::string_view prefix, int i) {
  std::string name(prefix);
  name += std::to_string(i);
  return name;
}

AgentEvent sample_event(std::string session = "s1") {
  AgentEvent e;
  e.agent = Agent::ClaudeCode;
  e.session_id = std::move(session);
  e.cwd = "/work/app";
  e.location.project = "app";
  e.kind = EventKind::ApprovalNeeded{"Bash", "run ls"};
  e.extra.subject = "ls";
  return e;
}

// A plain client socket, for speaking the protocol by hand.
UniqueFd raw_connect(const std::filesystem::path& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return UniqueFd();
  return fd;
}

void raw_send(const UniqueFd& fd, std::string_view data) {
  ASSERT_EQ(::send(fd.get(), data.data(), data.size(), MSG_NOSIGNAL), static_cast<ssize_t>(data.size()));
}

// Waits for the server to end the connection: true on end of stream.
bool ends_within(const UniqueFd& fd, std::chrono::milliseconds limit) {
  pollfd p{fd.get(), POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char c;
  return ::recv(fd.get(), &c, 1, 0) == 0;
}

std::string read_line(const UniqueFd& fd) {
  std::string out;
  char c;
  while (::recv(fd.get(), &c, 1, 0) == 1) {
    out += c;
    if (c == '\n') break;
  }
  return out;
}

// All the server wrote before its end, or nullopt when it has not ended by then.
std::optional<std::string> said_before_the_end(const UniqueFd& fd, std::chrono::steady_clock::time_point by) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - std::chrono::steady_clock::now());
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Waits for the server to have closed its end, not only stopped writing.
bool hung_up_by(const UniqueFd& fd, std::chrono::steady_clock::time_point by) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - std::chrono::steady_clock::now());
  pollfd p{fd.get(), 0, 0};  // a hang-up is reported unasked
  return ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) == 1 &&
         (p.revents & (POLLHUP | POLLERR));
}

std::string thread_name(const std::filesystem::path& task) {
  std::ifstream comm(task / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The server's own threads: its loop and its handler thread.
int bus_threads() {
  int n = 0;
  for (auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    if (auto name = thread_name(task.path()); name == "veshagent-bus" || name == "veshagent-event") ++n;
  return n;
}

int all_threads() {
  std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// Holds the server's loop thread, as if the application were stopped: it
// waits in a signal handler, taken while it waits for events, until the hold
// ends. Meanwhile nothing is accepted and nothing read.
class LoopHold {
 public:
  LoopHold() {
    held_ = released_ = returned_ = false;
    struct sigaction action {};
    action.sa_handler = &LoopHold::hold;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR2, &action, &previous_);
    pid_t loop = 0;
    for (auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      if (thread_name(task.path()) == "veshagent-bus") loop = std::stoi(task.path().filename().string());
    if (loop == 0) return;
    // Taken in the middle of its work, it could hold a lock this thread needs.
    for (int i = 0; i < 60'000 && !waits_for_events(loop); ++i) std::this_thread::sleep_for(1ms);
    signalled_ = ::syscall(SYS_tgkill, ::getpid(), loop, SIGUSR2) == 0;
    for (int i = 0; i < 60'000 && signalled_ && !held_; ++i) std::this_thread::sleep_for(1ms);
  }
  ~LoopHold() {
    released_ = true;
    for (int i = 0; i < 60'000 && signalled_ && !returned_; ++i) std::this_thread::sleep_for(1ms);
    ::sigaction(SIGUSR2, &previous_, nullptr);
  }
  LoopHold(const LoopHold&) = delete;
  LoopHold& operator=(const LoopHold&) = delete;

  bool held() const { return held_; }

 private:
  static bool waits_for_events(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string call;
    if (!(file >> call)) return true;  // not told: take it as it is
    return call == std::to_string(SYS_epoll_wait) || call == std::to_string(SYS_epoll_pwait);
  }
  static void hold(int) {
    const int saved = errno;
    held_ = true;
    const timespec pause{0, 1'000'000};
    while (!released_) ::nanosleep(&pause, nullptr);
    returned_ = true;
    errno = saved;
  }

  static inline std::atomic<bool> held_{false}, released_{false}, returned_{false};
  struct sigaction previous_ {};
  bool signalled_ = false;
};

// Holds every event() call until opened, as a busy engine would.
class GatedHandler : public RecordingHandler {
 public:
  void event(AgentEvent e) override {
    {
      std::unique_lock lock(gate_mutex_);
      ++held_;
      gate_.notify_all();
      gate_.wait(lock, [&] { return open_; });
    }
    RecordingHandler::event(std::move(e));
  }
  void open() {
    std::lock_guard lock(gate_mutex_);
    open_ = true;
    gate_.notify_all();
  }
  // Waits until a call has come to the gate.
  bool wait_held(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(gate_mutex_);
    return gate_.wait_for(lock, limit, [&] { return held_ > 0; });
  }

 private:
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool open_ = false;
  int held_ = 0;
};

AgentEvent plain_event(std::string session, std::size_t subject_bytes = 0) {
  auto e = sample_event(std::move(session));
  e.kind = EventKind::SessionStarted{};
  e.extra.subject = std::string(subject_bytes, 'x');
  return e;
}

struct BusTest : ::testing::Test {
  TempDir dir;
  std::filesystem::path socket = dir / "run/events.sock";
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();

  EventServer start(Limits limits = {}) {
    auto server = EventServer::start_with(socket, handler, limits);
    if (!server) throw std::runtime_error(server.error().message());
    return std::move(*server);
  }
};

TEST(DecisionLine, WritesAndReadsEachVariant) {
  EXPECT_EQ(Decision::allow().to_line(), R"({"decision":"allow"})");
  EXPECT_EQ(Decision::ask().to_line(), R"({"decision":"ask"})");
  EXPECT_EQ(Decision::deny("say \"no\"").to_line(), R"({"decision":"deny","message":"say \"no\""})");
  for (const auto& d : {Decision::allow(), Decision::ask(), Decision::deny(), Decision::deny("x\ny")})
    EXPECT_EQ(Decision::from_line(d.to_line()), d);
}

TEST(DecisionLine, ReaderTable) {
  struct Case {
    std::string_view line;
    std::optional<Decision> want;
  } cases[] = {
      {R"({"decision":"deny"})", Decision::deny()},
      {R"({"message":"x","decision":"allow"})", Decision::allow()},
      {R"({"decision":"ask","message":5})", Decision::ask()},
      {R"({"other":[1],"decision":"deny","message":"m"})", Decision::deny("m")},
      {R"({"decision":"Allow"})", std::nullopt},
      {R"({"decision":"allow","decision":"allow"})", std::nullopt},
      {R"({"decision":"deny","message":"a","message":"b"})", std::nullopt},
      {R"({"decision":"deny","message":null})", std::nullopt},
      {R"({"decision":"allow"} x)", std::nullopt},
      {R"({})", std::nullopt},
      {R"(["allow"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Decision::from_line(c.line), c.want) << c.line;
}

TEST(SocketPath, RuleTable) {
  TempDir dir;
  // Candidates for /run/user/<uid>: ours, missing, open to others, a file, another user's.
  const auto ours = dir / "user-ours", open = dir / "user-open", file = dir / "user-file";
  const auto theirs = dir / "user-theirs";
  std::filesystem::create_directory(ours);
  ::chmod(ours.c_str(), 0700);
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0777);
  dir.write("user-file", "");
  std::filesystem::create_directory(theirs);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  const std::string sock = "vesh-agent/events.sock";
  using Opt = std::optional<std::string>;
  struct Case {
    std::string_view name;
    Opt socket, runtime, state;
    std::filesystem::path home, user_runtime;
    std::filesystem::path want;
  } cases[] = {
      {"override wins over everything", "/x/my.sock", "/run/user/7", "/s", "/h", ours, "/x/my.sock"},
      {"override may be a bare name", "bare.sock", std::nullopt, std::nullopt, "/h", ours, "bare.sock"},
      {"override may be empty", "", "/run/user/7", std::nullopt, "/h", ours, ""},
      {"runtime folder from the environment", std::nullopt, "/run/user/7", "/s", "/h", ours, "/run/user/7/" + sock},
      {"empty runtime variable is unset", std::nullopt, "", "/s", "/h", ours, ours / sock},
      {"relative runtime variable is unset", std::nullopt, "run", "/s", "/h", ours, ours / sock},
      {"user runtime folder that is ours", std::nullopt, std::nullopt, "/s", "/h", ours, ours / sock},
      {"user runtime folder missing", std::nullopt, std::nullopt, "/s", "/h", dir / "none", "/s/" + sock},
      {"user runtime folder others write to", std::nullopt, std::nullopt, "/s", "/h", open, "/s/" + sock},
      {"user runtime path is a file", std::nullopt, std::nullopt, "/s", "/h", file, "/s/" + sock},
      {"user runtime folder of another user", std::nullopt, std::nullopt, "/s", "/h", theirs,
       root ? std::filesystem::path("/s/" + sock) : theirs / sock},
      {"state folder defaults under home", std::nullopt, std::nullopt, std::nullopt, "/h", "", "/h/.local/state/" + sock},
      {"relative state variable is unset", std::nullopt, std::nullopt, "st", "/h", "", "/h/.local/state/" + sock},
      {"no home: /tmp", std::nullopt, std::nullopt, std::nullopt, "/tmp", "", "/tmp/.local/state/" + sock},
  };
  for (const auto& c : cases)
    EXPECT_EQ(socket_path_for({c.socket, c.runtime, c.state, c.home, c.user_runtime}), c.want) << c.name;
}

TEST(SocketPath, HookAndAppReadTheSameEnvironment) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"VESHAGENT_SOCKET", {}}, {"XDG_RUNTIME_DIR", {}}, {"XDG_STATE_HOME", {}}, {"HOME", {}}};
  for (auto& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;
  ::unsetenv("VESHAGENT_SOCKET");
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(default_socket_path(), "/run/user/4242/vesh-agent/events.sock");
  ::setenv("XDG_RUNTIME_DIR", "", 1);
  ::setenv("XDG_STATE_HOME", "/st", 1);
  ::setenv("HOME", "/home/someone", 1);
  auto place = current_socket_place();
  EXPECT_EQ(place.user_runtime_dir, "/run/user/" + std::to_string(::geteuid()));
  EXPECT_EQ(place.home, "/home/someone");
  EXPECT_EQ(default_socket_path(), socket_path_for(place));
  ::unsetenv("HOME");
  EXPECT_EQ(current_socket_place().home, "/tmp");
  ::setenv("VESHAGENT_SOCKET", "bare.sock", 1);
  EXPECT_EQ(default_socket_path(), "bare.sock");
  for (auto& s : saved) s.value ? ::setenv(s.name, s.value->c_str(), 1) : ::unsetenv(s.name);
}

TEST_F(BusTest, CreatesPrivateFolderAndSocketReplacingAStaleOne) {
  {
    auto first = start();
  }
  // Leave a stale socket behind, as a crashed run would.
  UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  stale.reset();

  auto server = start();
  struct stat st {};
  ASSERT_EQ(::stat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(socket.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(send_event(socket, sample_event()));
  EXPECT_TRUE(handler->wait([&] { return handler->events.size() == 1; }));
}

TEST_F(BusTest, NeverRemovesAFileThatIsNotASocket) {
  dir.write("run/events.sock", "precious");
  auto server = EventServer::start_with(socket, handler);
  EXPECT_FALSE(server);
  EXPECT_EQ(testing::read_file(socket), "precious");
}

TEST_F(BusTest, RefusesAFolderOthersCanWriteTo) {
  std::filesystem::create_directories(socket.parent_path());
  ASSERT_EQ(::chmod(socket.parent_path().c_str(), 0777), 0);
  auto server = EventServer::start_with(socket, handler);
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error(), std::make_error_code(std::errc::permission_denied));
  ASSERT_EQ(::chmod(socket.parent_path().c_str(), 01777), 0);  // sticky, as /tmp: fine
  EXPECT_TRUE(EventServer::start_with(socket, handler));
}

TEST_F(BusTest, RefusesAFolderOwnedByAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  std::filesystem::create_directories(socket.parent_path());
  ASSERT_EQ(::chown(socket.parent_path().c_str(), 65534, 65534), 0);
  auto server = EventServer::start_with(socket, handler);
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error(), std::make_error_code(std::errc::permission_denied));
}

TEST_F(BusTest, RefusesASocketFolderInsideAFolderThatIsNotOurs) {
  // A runtime folder others may write to, or another user's: either could swap our folder for theirs.
  std::filesystem::create_directories(dir / "shared");
  ASSERT_EQ(::chmod((dir / "shared").c_str(), 0777), 0);
  auto server = EventServer::start_with(dir / "shared/vesh-agent/events.sock", handler);
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error(), std::make_error_code(std::errc::permission_denied));
  EXPECT_FALSE(std::filesystem::exists(dir / "shared/vesh-agent"));
  if (::geteuid() == 0) {
    std::filesystem::create_directories(dir / "theirs");
    ASSERT_EQ(::chmod((dir / "theirs").c_str(), 0700), 0);
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    auto inside_theirs = EventServer::start_with(dir / "theirs/vesh-agent/events.sock", handler);
    ASSERT_FALSE(inside_theirs);
    EXPECT_EQ(inside_theirs.error(), std::make_error_code(std::errc::permission_denied));
    EXPECT_FALSE(std::filesystem::exists(dir / "theirs/vesh-agent"));
  }
  // Group-writable for our own group only, as a umask of 002 leaves it: fine.
  std::filesystem::create_directories(dir / "grouped");
  ASSERT_EQ(::chmod((dir / "grouped").c_str(), 0770), 0);
  EXPECT_TRUE(EventServer::start_with(dir / "grouped/vesh-agent/events.sock", handler));
  // A missing state folder is made for us, private all the way down.
  auto made = EventServer::start_with(dir / "home/.local/state/vesh-agent/events.sock", handler);
  ASSERT_TRUE(made);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "home/.local/state").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(BusTest, DeliversEveryReadableLineOfAConnectionInOrder) {
  auto server = start();
  auto conn = raw_connect(socket);
  ASSERT_TRUE(conn);
  auto a = sample_event("a"), b = sample_event("b");
  a.kind = b.kind = EventKind::SessionStarted{};
  raw_send(conn, a.to_line() + "\n\n   \nnot json\n{\"agent\":\"claude\"}\n" + b.to_line());  // last line unterminated
  ::shutdown(conn.get(), SHUT_WR);
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 2; }));
  EXPECT_EQ(handler->events[0].session_id, "a");
  EXPECT_EQ(handler->events[1].session_id, "b");
  EXPECT_TRUE(ends_within(conn, 5s));
}

// A line that is not UTF-8 text ends its connection unhandled, and its
// sender hears why, whether a line feed ends it or the stream does.
TEST_F(BusTest, ALineThatIsNotTextEndsItsConnectionSayingWhy) {
  auto server = start();
  for (const std::string_view end : {"\n", ""}) {
    SCOPED_TRACE(end.empty() ? "at the end of the stream" : "ended by a line feed");
    auto conn = raw_connect(socket);
    ASSERT_TRUE(conn);
    raw_send(conn, "{\"subject\":\"\xff\xfe\"}" + std::string(end));
    ::shutdown(conn.get(), SHUT_WR);
    EXPECT_EQ(said_before_the_end(conn, std::chrono::steady_clock::now() + 60s),
              io::refusal_line("the event is not UTF-8 text"));
  }
  ASSERT_TRUE(send_event(socket, plain_event("text")));
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 1; }, 60s));
  EXPECT_EQ(handler->locked([&] { return handler->events[0].session_id; }), "text");
}

TEST_F(BusTest, EndsASilentHalfLineWithoutCallingTheHandlerSayingWhy) {
  auto server = start();
  auto conn = raw_connect(socket);
  ASSERT_TRUE(conn);
  std::string line = sample_event().to_line();
  raw_send(conn, line.substr(0, line.size() / 2));
  EXPECT_EQ(said_before_the_end(conn, std::chrono::steady_clock::now() + 60s),
            io::refusal_line("the event did not arrive whole in time"));
  EXPECT_TRUE(handler->locked([&] { return handler->events.empty() && handler->approvals.empty(); }));
}

TEST_F(BusTest, NumbersRequestsAcrossConnectionsAndReportsEachCloseOnce) {
  auto server = start();
  for (std::uint64_t want = 1; want <= 2; ++want) {
    auto conn = raw_connect(socket);
    auto e = sample_event();
    e.extra.awaits_decision = true;
    raw_send(conn, e.to_line() + "\n");
    ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == want; }));
    EXPECT_EQ(handler->replies.back()->request_id(), want);
    conn.reset();  // the hook gives up
    ASSERT_TRUE(handler->wait([&] { return handler->closed.size() == want; }));
    EXPECT_EQ(handler->closed.back(), want);
    EXPECT_FALSE(handler->replies.back()->send(Decision::allow()));
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(handler->locked([&] { return handler->closed.size(); }), 2u);
}

TEST_F(BusTest, OnlyTheFirstAnswerIsWritten) {
  auto server = start();
  auto conn = raw_connect(socket);
  auto e = sample_event();
  e.extra.awaits_decision = true;
  raw_send(conn, e.to_line() + "\n");
  ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == 1; }));
  auto reply = handler->locked([&] { return handler->replies[0]; });
  EXPECT_TRUE(reply->send(Decision::deny("no")));
  EXPECT_FALSE(reply->send(Decision::allow()));
  EXPECT_EQ(read_line(conn), "{\"decision\":\"deny\",\"message\":\"no\"}\n");
  EXPECT_TRUE(ends_within(conn, 5s));  // nothing after the one line
}

TEST_F(BusTest, RequestDecisionGetsTheAnswer) {
  handler->on_approval = [](const AgentEvent& e, const std::shared_ptr<Reply>& r) {
    EXPECT_TRUE(e.extra.awaits_decision);
    r->send(Decision::deny("because"));
  };
  auto server = start();
  EXPECT_EQ(request_decision(socket, sample_event(), 10s), Decision::deny("because"));
}

TEST_F(BusTest, ReleasedUnansweredReplyEndsTheWaitAtOnce) {
  handler->on_approval = [](const AgentEvent&, const std::shared_ptr<Reply>&) {};
  auto server = start();
  auto conn = raw_connect(socket);
  auto e = sample_event();
  e.extra.awaits_decision = true;
  raw_send(conn, e.to_line() + "\n");
  ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == 1; }));
  handler->locked([&] { handler->replies.clear(); return 0; });
  EXPECT_TRUE(ends_within(conn, 5s));  // end of stream, not a silent wait
}

TEST_F(BusTest, RequestDecisionGivesUpAfterItsTimeOut) {
  auto server = start();  // accepts, never answers
  EXPECT_EQ(request_decision(socket, sample_event(), 200ms), std::nullopt);
  EXPECT_EQ(request_decision(socket, sample_event(), 0ms), std::nullopt);
  // Both requests reached the server, and both ended.
  ASSERT_TRUE(handler->wait([&] { return handler->closed.size() == 2; }));
}

// A hook whose write fails because the server shut its connection still hears
// the reason, which the server writes just after the shut.
TEST_F(BusTest, AHookWhoseWriteFailsWaitsForTheReason) {
  const auto path = dir / "run/fake.sock";
  std::filesystem::create_directories(path.parent_path());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  const std::string reason = "Vesh Agent is busy: it holds 1 open connections, the most it takes";
  for (const bool request : {false, true}) {
    SCOPED_TRACE(request ? "a request" : "an event");
    // A line larger than the socket holds: the hook is still writing when
    // the server shuts its reading, then takes a moment to say why.
    std::jthread server([&] {
      UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      pollfd p{conn.get(), POLLIN, 0};
      ::poll(&p, 1, 60'000);
      ::shutdown(conn.get(), SHUT_RD);
      std::this_thread::sleep_for(20ms);
      const std::string line = io::refusal_line(reason);
      ::send(conn.get(), line.data(), line.size(), MSG_NOSIGNAL);
    });
    std::string refusal;
    auto event = plain_event("large", 4 << 20);
    if (request) EXPECT_EQ(request_decision(path, std::move(event), 60s, &refusal), std::nullopt);
    else EXPECT_FALSE(send_event(path, event, &refusal));
    EXPECT_EQ(refusal, reason);
  }
}

TEST_F(BusTest, ClientWithoutServerFailsAtOnce) {
  EXPECT_FALSE(send_event(socket, sample_event()));
  EXPECT_EQ(request_decision(socket, sample_event(), 10s), std::nullopt);
}

TEST_F(BusTest, StopLeavesNoSocketFileAndNoThread) {
  {
    auto server = start();
    EXPECT_EQ(bus_threads(), 2);
    EXPECT_TRUE(std::filesystem::exists(socket));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket)));
  EXPECT_EQ(bus_threads(), 0);
}

TEST_F(BusTest, StopsEvenWhenTheSocketFileWasReplaced) {
  {
    auto server = start();
    std::filesystem::remove(socket);
    dir.write("run/events.sock", "someone else's");
  }  // must not hang, and must leave the other file alone
  EXPECT_EQ(testing::read_file(socket), "someone else's");
  EXPECT_EQ(bus_threads(), 0);
}

TEST_F(BusTest, OtherUsersCanNeitherSendNorAnswer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto server = start();
  // Open the file's permissions so that only the credential checks stand in the way.
  ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(socket.parent_path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    auto sent = send_event(socket, sample_event());  // the server is root: refused by the client
    auto raw = raw_connect(socket);                   // and by the server, for a raw peer
    if (raw) {
      std::string line = sample_event().to_line() + "\n";
      ::send(raw.get(), line.data(), line.size(), MSG_NOSIGNAL);
    }
    ::_exit(!sent && sent.error() == std::errc::permission_denied ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(handler->locked([&] { return handler->events.empty() && handler->approvals.empty(); }));
}

// A request waiting for its decision holds its connection, not a thread: the
// server's threads stay as they are however many wait, and each is answered.
TEST_F(BusTest, ManyWaitingRequestsHoldNoThreadEach) {
  constexpr int kWaiting = 500;
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < 4 * kWaiting) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4 * kWaiting);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur < 4 * kWaiting) GTEST_SKIP() << "needs " << 4 * kWaiting << " descriptors";
  const int before = all_threads();
  auto server = start({.connections = kWaiting + 10});
  std::vector<UniqueFd> hooks;
  for (int i = 0; i < kWaiting; ++i) {
    hooks.push_back(raw_connect(socket));
    ASSERT_TRUE(hooks.back()) << i;
    auto e = sample_event(numbered("s", i));
    e.extra.awaits_decision = true;
    raw_send(hooks.back(), e.to_line() + "\n");
  }
  ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == kWaiting; }, 60s));
  EXPECT_LE(all_threads(), before + 2);
  // Every one still waits, and every one gets its own answer.
  auto replies = handler->locked([&] { return handler->replies; });
  for (std::size_t i = 0; i < replies.size(); ++i)
    EXPECT_TRUE(replies[i]->send(i % 2 ? Decision::allow() : Decision::deny(std::to_string(i))));
  std::map<std::string, int> answers;
  for (auto& hook : hooks) ++answers[read_line(hook)];
  EXPECT_EQ(answers.size(), kWaiting / 2 + 1u);
  EXPECT_EQ(answers["{\"decision\":\"allow\"}\n"], kWaiting / 2);
  hooks.clear();
  EXPECT_TRUE(handler->wait([&] { return handler->closed.size() == kWaiting; }, 60s));
}

// Beyond what it holds the server turns a connection away at once, saying
// why, and hands nothing of it on; once there is room again it takes events.
TEST_F(BusTest, TurnsAwayWhatItCannotHoldWithAReason) {
  struct Case {
    std::string_view name;
    Limits limits;
    std::size_t held_requests;  // waiting requests that fill the server first
    std::size_t subject_bytes;  // of the event turned away
    std::string_view reason;
  } cases[] = {
      {"connections", {.connections = 2}, 2, 0, "Vesh Agent is busy: it holds 2 open connections, the most it takes"},
      {"one event larger than all it buffers", {.buffered_bytes = 64 << 10}, 0, 200 << 10,
       "the event is larger than the 64 kB Vesh Agent holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handler = std::make_shared<RecordingHandler>();
    auto server = start(c.limits);
    std::vector<std::jthread> waiting;
    for (std::size_t i = 0; i < c.held_requests; ++i)
      waiting.emplace_back([&] { EXPECT_EQ(request_decision(socket, sample_event(), 60s), Decision::allow()); });
    ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == c.held_requests; }, 60s));

    std::string refusal;
    auto sent = send_event(socket, plain_event("turned-away", c.subject_bytes), &refusal);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), std::errc::connection_refused);
    EXPECT_EQ(refusal, c.reason);
    refusal.clear();
    auto request = sample_event("turned-away");
    request.extra.subject = std::string(c.subject_bytes, 'x');
    EXPECT_EQ(request_decision(socket, request, 60s, &refusal), std::nullopt);
    EXPECT_EQ(refusal, c.reason);

    for (auto& reply : handler->locked([&] { return handler->replies; })) reply->send(Decision::allow());
    waiting.clear();
    refusal.clear();
    ASSERT_TRUE(send_event(socket, plain_event("taken"), &refusal));
    EXPECT_EQ(refusal, "");
    ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 1; }));
    EXPECT_EQ(handler->events[0].session_id, "taken");
    EXPECT_EQ(handler->locked([&] { return handler->approvals.size(); }), c.held_requests);
  }
}

// Lines wait for a busy handler only up to the bytes bound: reading goes on
// meanwhile, what is beyond the bound is turned away, and everything taken
// is handled, in order, once the handler is free.
TEST_F(BusTest, ABusyHandlerBoundsWhatWaitsWithoutStoppingTheReading) {
  auto gated = std::make_shared<GatedHandler>();
  handler = gated;
  auto server = start({.buffered_bytes = 64 << 10});
  // Opened before the server stops, whatever fails: stopping waits for the handler's call.
  std::unique_ptr<GatedHandler, void (*)(GatedHandler*)> opener(gated.get(), [](GatedHandler* g) { g->open(); });
  std::vector<std::string> taken;
  std::string refusal;
  for (int i = 0; i < 20 && refusal.empty(); ++i) {
    const std::string session = numbered("e", i);
    if (send_event(socket, plain_event(session, 10 << 10), &refusal)) taken.push_back(session);
  }
  EXPECT_EQ(refusal, "Vesh Agent is busy: 64 kB of events wait to be handled, the most it holds");
  // The first is with the handler; the bound holds the 64 kB behind it.
  EXPECT_GE(taken.size(), 5u);
  EXPECT_LE(taken.size(), 8u);
  gated->open();
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == taken.size(); }));
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(handler->events[i].session_id, taken[i]);
}

// Stopping does not work through what waits for the handler: it ends after
// the call under way, however long the backlog behind it.
TEST_F(BusTest, StopLeavesABacklogUnhandled) {
  auto gated = std::make_shared<GatedHandler>();
  handler = gated;
  std::optional<EventServer> server(start());
  std::unique_ptr<GatedHandler, void (*)(GatedHandler*)> opener(gated.get(), [](GatedHandler* g) { g->open(); });
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(send_event(socket, plain_event(numbered("e", i))));
  // The first call is under way before the stop, however slowly its thread came to it.
  ASSERT_TRUE(gated->wait_held());
  std::jthread stopping([&] { server.reset(); });
  // The loop has gone, so the stop is under way: only then is the handler let go.
  for (int i = 0; i < 60'000 && bus_threads() != 1; ++i) std::this_thread::sleep_for(1ms);
  gated->open();
  stopping.join();
  EXPECT_EQ(bus_threads(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket)));
  EXPECT_EQ(handler->locked([&] { return handler->events.size(); }), 1u);
}

// The write time-out is on silence, on a non-blocking socket too (as the
// server's are): megabytes that a busy peer takes in small steps, for longer
// than the time-out in all, arrive whole; a peer that stops taking them ends
// the write.
TEST(BusIoTest, TheWriteTimeOutIsOnAPeerThatTakesNothing) {
  constexpr auto limit = 2s;  // 32 steps of 100 ms take longer
  const std::string data(std::size_t{2} << 20, 'x');
  for (const std::size_t stop_after : {data.size(), std::size_t{512} << 10}) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    UniqueFd writer(ends[0]), reader(ends[1]);
    ASSERT_EQ(::fcntl(writer.get(), F_SETFL, ::fcntl(writer.get(), F_GETFL) | O_NONBLOCK), 0);
    std::size_t received = 0;
    std::thread reading([&] {
      std::vector<char> buffer(std::size_t{64} << 10);
      while (received < stop_after) {
        const ssize_t n = ::recv(reader.get(), buffer.data(), buffer.size(), 0);
        if (n <= 0) return;
        received += static_cast<std::size_t>(n);
        std::this_thread::sleep_for(100ms);
      }
    });
    const bool written = io::write_all(writer.get(), data, limit);
    writer.reset();  // ends a read still waiting
    reading.join();
    if (stop_after == data.size()) {
      EXPECT_TRUE(written);
      EXPECT_EQ(received, data.size());
    } else {
      EXPECT_FALSE(written) << "the peer stopped after " << received << " bytes";
    }
  }
}

// A sender of megabytes that stalls halfway holds up nobody else.
TEST_F(BusTest, AStalledLargeSenderDoesNotHoldUpASmallEvent) {
  // The stall lasts as long as the small event takes, and the large line as
  // long as reading and handling megabytes take: on a loaded machine (and
  // under a thread checker) either can outlast the silence time or the
  // line's own time, which must not end the connection here.
  auto server = start({.silence = 120s, .line_time = 120s});
  const std::string large = plain_event("large", 3 << 20).to_line() + "\n";
  auto slow = raw_connect(socket);
  ASSERT_TRUE(slow);
  raw_send(slow, std::string_view(large).substr(0, large.size() / 2));
  ASSERT_TRUE(send_event(socket, plain_event("small")));
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 1; }, 60s));
  EXPECT_EQ(handler->events[0].session_id, "small");
  raw_send(slow, std::string_view(large).substr(large.size() / 2));
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 2; }, 60s));
  EXPECT_EQ(handler->events[1].session_id, "large");
  EXPECT_EQ(handler->events[1].extra.subject.size(), 3u << 20);
}

// A line has a time of its own as a whole, longer the more of it came: a
// connection that trickles is cut however often it sends, while a long line
// that arrives steadily, over more than the line time, is taken whole.
TEST_F(BusTest, ALineArrivesWholeWithinATimeThatGrowsWithWhatCame) {
  struct Case {
    std::string_view name;
    std::size_t chunk;  // bytes sent at a time, one chunk each 100 ms
    bool cut;
  } cases[] = {
      {"a byte at a time", 1, true},
      {"64 kB at a time, 40 times the pace", 64 << 10, false},
  };
  // Twenty chunks of 64 kB: two seconds, twice the line time.
  const std::string line = plain_event("long", 20 * (64 << 10) - 512).to_line() + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handler = std::make_shared<RecordingHandler>();
    // Silence never ends these: only the line's own time may.
    auto server = start({.silence = 60s, .line_time = 1s, .line_pace = 16 << 10});
    auto conn = raw_connect(socket);
    ASSERT_TRUE(conn);
    bool ended = false;
    std::size_t sent = 0;
    for (const auto ceiling = std::chrono::steady_clock::now() + 60s;
         !ended && sent < line.size() && std::chrono::steady_clock::now() < ceiling;) {
      const std::size_t n = std::min(c.chunk, line.size() - sent);
      // A refused write is the server's end too.
      ended = ::send(conn.get(), line.data() + sent, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n);
      if (!ended) sent += n;
      ended = ended || ends_within(conn, 100ms);  // the pause between chunks, unless the server ends it
    }
    if (c.cut) {
      EXPECT_TRUE(ended) << "sent " << sent << " bytes without being cut";
      EXPECT_TRUE(handler->locked([&] { return handler->events.empty(); }));
    } else {
      EXPECT_FALSE(ended) << "cut after " << sent << " bytes";
      ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 1; }, 60s));
      EXPECT_EQ(handler->events[0].extra.subject.size(), 20u * (64 << 10) - 512);
    }
  }
}

// With every connection taken, a newcomer still gets in: the connection that
// sent least recently gives way, but never one whose request waits for its
// answer, however long ago it sent.
TEST_F(BusTest, AFullServerLetsANewcomerInByEndingTheConnectionThatSentLeastRecently) {
  struct Case {
    std::string_view name;
    bool older_sends;  // the older of two idle connections sends an event after the younger connected
    int gives_way;     // which of the two
  } cases[] = {
      {"both silent: the older gives way", false, 0},
      {"the older sent since: the younger gives way", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handler = std::make_shared<RecordingHandler>();
    auto server = start({.connections = 3, .silence = 60s});
    std::optional<Decision> answer;
    std::jthread waiting([&] { answer = request_decision(socket, sample_event("waits"), 60s); });
    ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == 1; }, 60s));
    UniqueFd idle[2] = {raw_connect(socket), raw_connect(socket)};
    ASSERT_TRUE(idle[0] && idle[1]);
    if (c.older_sends) {
      raw_send(idle[0], plain_event("older").to_line() + "\n");
      ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 1; }, 60s));
    }

    std::string refusal;
    EXPECT_TRUE(send_event(socket, plain_event("newcomer"), &refusal));
    EXPECT_EQ(refusal, "");
    ASSERT_TRUE(handler->wait(
        [&] { return !handler->events.empty() && handler->events.back().session_id == "newcomer"; }, 60s));
    // It sent nothing that was taken: it hears why, as a newcomer would.
    EXPECT_EQ(said_before_the_end(idle[c.gives_way], std::chrono::steady_clock::now() + 60s),
              io::refusal_line("Vesh Agent is busy: it holds 3 open connections, the most it takes"));
    EXPECT_FALSE(ends_within(idle[1 - c.gives_way], 200ms));

    handler->locked([&] { return handler->replies[0]; })->send(Decision::allow());
    waiting.join();
    EXPECT_EQ(answer, Decision::allow());
  }
}

// A request that has its answer, or whose reply the handler let go without
// one, holds nothing: its hook may keep its end open, but the server ends the
// connection, and a newcomer gets its slot.
TEST_F(BusTest, AnsweredRequestsLeaveTheirSlotsToNewcomers) {
  struct Case {
    std::string_view name;
    bool answered;  // else released unanswered, as for a line awaiting a decision that asks for none
  } cases[] = {
      {"answered", true},
      {"released unanswered", false},
  };
  constexpr std::size_t kSlots = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handler = std::make_shared<RecordingHandler>();
    if (c.answered)
      handler->on_approval = [](const AgentEvent&, const std::shared_ptr<Reply>& r) { r->send(Decision::allow()); };
    // Silence never ends these here.
    auto server = start({.connections = kSlots, .silence = 120s});
    std::vector<UniqueFd> hooks;
    for (std::size_t i = 0; i < kSlots; ++i) {
      hooks.push_back(raw_connect(socket));
      ASSERT_TRUE(hooks.back()) << i;
      auto request = sample_event(numbered("s", i));
      request.extra.awaits_decision = true;
      raw_send(hooks.back(), request.to_line() + "\n");
    }
    ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == kSlots; }, 60s));
    if (!c.answered) handler->locked([&] { handler->replies.clear(); return 0; });
    const auto ceiling = std::chrono::steady_clock::now() + 60s;
    for (auto& hook : hooks) {
      EXPECT_EQ(read_line(hook), c.answered ? "{\"decision\":\"allow\"}\n" : "");
      EXPECT_TRUE(hung_up_by(hook, ceiling));
    }

    std::string refusal;
    EXPECT_TRUE(send_event(socket, plain_event("newcomer"), &refusal));
    EXPECT_EQ(refusal, "");
    EXPECT_TRUE(handler->wait([&] { return handler->events.size() == 1; }, 60s));
  }
}

// Twenty hooks whose whole lines wait unread when the server comes to them,
// with room for eight: each is handled, or turned away saying why. None is
// ended unread, which its hook would count as delivered.
TEST_F(BusTest, AHookWhoseLineCameIsHandledOrTurnedAwayNeverEndedUnread) {
  constexpr int kHooks = 20;
  auto server = start({.connections = 8});
  std::vector<UniqueFd> hooks;
  {
    LoopHold hold;
    ASSERT_TRUE(hold.held());
    for (int i = 0; i < kHooks; ++i) {
      hooks.push_back(raw_connect(socket));
      ASSERT_TRUE(hooks.back()) << i;
      raw_send(hooks.back(), plain_event(numbered("h", i)).to_line() + "\n");
      ::shutdown(hooks.back().get(), SHUT_WR);
    }
  }
  const std::string turned_away =
      io::refusal_line("Vesh Agent is busy: it holds 8 open connections, the most it takes");
  const auto ceiling = std::chrono::steady_clock::now() + 60s;
  std::set<std::string> refused;
  for (int i = 0; i < kHooks; ++i) {
    const auto said = said_before_the_end(hooks[i], ceiling);
    ASSERT_TRUE(said) << "h" << i << " was never ended";
    if (said->empty()) continue;  // read: the server ends it without a word
    EXPECT_EQ(*said, turned_away);
    refused.insert(numbered("h", i));
  }
  EXPECT_GE(refused.size(), 1u);
  handler->wait([&] { return handler->events.size() + refused.size() >= kHooks; }, 30s);
  std::set<std::string> handled;
  for (const auto& e : handler->locked([&] { return handler->events; })) handled.insert(e.session_id);
  for (int i = 0; i < kHooks; ++i) {
    const std::string session = numbered("h", i);
    EXPECT_EQ(handled.count(session) + refused.count(session), 1u) << session << ": handled "
                                                                    << handled.count(session) << ", refused "
                                                                    << refused.count(session);
  }
}

// Hooks that connect to a full table and write a moment later, as real hook
// runs do, race the connections made room for: each one is answered, handled,
// or hears why; none is ended in silence, whether it sent nothing yet, its
// line slipped in as its connection was let go, or only part of a long line
// came before.
TEST_F(BusTest, EveryHookAtAFullTableIsAnsweredHandledOrToldWhy) {
  handler->on_approval = [](const AgentEvent&, const std::shared_ptr<Reply>& r) { r->send(Decision::allow()); };
  auto server = start({.connections = 2, .silence = 60s});
  constexpr int kSenders = 6, kRuns = 60;
  struct Run {
    std::string session;
    bool request = false;
    std::optional<std::string> said;
  };
  std::vector<Run> runs(kSenders * kRuns);
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kRuns; ++i) {
        Run& run = runs[s * kRuns + i];
        run.session = numbered("r", s * kRuns + i);
        run.request = i % 3 == 0;
        // Every fifth a line longer than a socket takes at once.
        auto event = plain_event(run.session, i % 5 == 4 ? (512 << 10) : 0);
        event.extra.awaits_decision = run.request;
        const std::string line = event.to_line() + "\n";
        auto fd = raw_connect(socket);
        if (!fd) continue;
        std::this_thread::sleep_for(std::chrono::microseconds((i * 37 + s * 101) % 300));
        for (std::size_t at = 0; at < line.size();) {
          const ssize_t n = ::send(fd.get(), line.data() + at, line.size() - at, MSG_NOSIGNAL);
          if (n <= 0) break;
          at += static_cast<std::size_t>(n);
        }
        // A request's hook keeps its end open for the answer, as request_decision does.
        if (!run.request) ::shutdown(fd.get(), SHUT_WR);
        run.said = said_before_the_end(fd, std::chrono::steady_clock::now() + 120s);
      }
    });
  }
  for (auto& t : senders) t.join();

  const std::string allowed = Decision::allow().to_line() + "\n";
  std::size_t refused = 0, events = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.session);
    ASSERT_TRUE(run.said) << "never ended";
    if (io::refusal_from_line(text::trim(*run.said))) ++refused;
    else if (run.request) EXPECT_EQ(*run.said, allowed);
    else EXPECT_EQ(*run.said, "");
    if (!run.request) ++events;
  }
  EXPECT_GT(refused, 0u);
  std::set<std::string> refused_events;
  for (const auto& run : runs)
    if (!run.request && io::refusal_from_line(text::trim(*run.said))) refused_events.insert(run.session);
  handler->wait([&] { return handler->events.size() + refused_events.size() >= events; }, 60s);
  std::multiset<std::string> handled;
  for (const auto& e : handler->locked([&] { return handler->events; })) handled.insert(e.session_id);
  for (const auto& run : runs) {
    if (run.request) continue;
    EXPECT_EQ(handled.count(run.session) + refused_events.count(run.session), 1u)
        << run.session << " handled " << handled.count(run.session) << " times, refused "
        << refused_events.count(run.session);
  }
}

// Lines that carry no event hold nothing, and the lines waiting for a busy
// handler count what they cost, not only their bytes: an empty line does not
// make a silent connection look busy, and a flood of one-byte lines meets the
// bytes bound long before its bytes alone would.
TEST_F(BusTest, LinesWithoutAnEventCostWhatTheyHold) {
  auto gated = std::make_shared<GatedHandler>();
  handler = gated;
  std::unique_ptr<GatedHandler, void (*)(GatedHandler*)> opener(gated.get(), [](GatedHandler* g) { g->open(); });
  constexpr std::size_t kBound = 64 << 10;
  auto server = start({.connections = 1, .buffered_bytes = kBound, .silence = 60s});
  ASSERT_TRUE(send_event(socket, plain_event("first")));  // its call holds the handler
  ASSERT_TRUE(gated->wait_held());

  // Empty lines only: silent as ever, it gives way to a newcomer.
  auto blank = raw_connect(socket);
  ASSERT_TRUE(blank);
  raw_send(blank, std::string(100'000, '\n'));
  int unread = 1;  // bytes the server has yet to read; unread bytes would keep the connection
  for (int i = 0; i < 60'000 && ::ioctl(blank.get(), SIOCOUTQ, &unread) == 0 && unread > 0; ++i)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(unread, 0);
  std::string refusal;
  EXPECT_TRUE(send_event(socket, plain_event("newcomer"), &refusal));
  EXPECT_EQ(refusal, "");
  const auto said = said_before_the_end(blank, std::chrono::steady_clock::now() + 60s);
  EXPECT_EQ(said, io::refusal_line("Vesh Agent is busy: it holds 1 open connections, the most it takes"));

  // 30,000 lines of one byte: 60 kB, under the bound by their bytes alone.
  std::string lines;
  for (int i = 0; i < 30'000; ++i) lines += "x\n";
  auto flood = raw_connect(socket);
  ASSERT_TRUE(flood);
  ::send(flood.get(), lines.data(), lines.size(), MSG_NOSIGNAL);
  EXPECT_EQ(said_before_the_end(flood, std::chrono::steady_clock::now() + 60s),
            io::refusal_line("Vesh Agent is busy: 64 kB of events wait to be handled, the most it holds"));
  gated->open();
  EXPECT_TRUE(handler->wait([&] { return handler->events.size() == 2; }, 60s));
}

// A connection flooding lines takes its turn with the others: a request that
// comes after ten thousand of its lines waits for one of them, not all.
TEST_F(BusTest, AConnectionFloodingLinesDelaysAnotherByOneLineAtMost) {
  auto gated = std::make_shared<GatedHandler>();
  std::atomic<std::size_t> events_before_request{0};
  gated->on_approval = [&](const AgentEvent&, const std::shared_ptr<Reply>& r) {
    events_before_request = gated->locked([&] { return gated->events.size(); });
    r->send(Decision::allow());
  };
  handler = gated;
  std::unique_ptr<GatedHandler, void (*)(GatedHandler*)> opener(gated.get(), [](GatedHandler* g) { g->open(); });
  auto server = start();
  ASSERT_TRUE(send_event(socket, plain_event("first")));  // its call holds the handler
  ASSERT_TRUE(gated->wait_held());

  // Waits until the server has read all that was sent on `fd`.
  const auto read_whole = [](const UniqueFd& fd) {
    int unread = 1;
    for (int i = 0; i < 60'000 && ::ioctl(fd.get(), SIOCOUTQ, &unread) == 0 && unread > 0; ++i)
      std::this_thread::sleep_for(1ms);
    return unread == 0;
  };
  // Made before connecting: a connection silent for longer than the silence ends.
  std::string lines;
  for (int i = 0; i < 10'000; ++i) lines += plain_event(numbered("flood", i)).to_line() + "\n";
  auto flood = raw_connect(socket);
  ASSERT_TRUE(flood);
  raw_send(flood, lines);
  ASSERT_TRUE(read_whole(flood));
  auto hook = raw_connect(socket);
  ASSERT_TRUE(hook);
  auto request = sample_event("honest");
  request.extra.awaits_decision = true;
  raw_send(hook, request.to_line() + "\n");
  ASSERT_TRUE(read_whole(hook));

  gated->open();
  EXPECT_EQ(read_line(hook), Decision::allow().to_line() + "\n");
  EXPECT_LE(events_before_request.load(), 2u);  // the first event and one of the flood's lines
  EXPECT_TRUE(handler->wait([&] { return handler->events.size() == 10'001; }, 120s));
}

// A line that comes just as its connection's silence runs out is read, not
// ended unread (which its hook would count as delivered): the loop is held,
// as on a busy machine, while the silence runs out and the hook writes.
TEST_F(BusTest, ALineThatComesAsTheSilenceRunsOutIsHandled) {
  auto server = start({.silence = 300ms});
  auto hook = raw_connect(socket);
  ASSERT_TRUE(hook);
  // Connections are taken in the order they came: once a later one's event is
  // handled, the hook's connection is in the server's table.
  ASSERT_TRUE(send_event(socket, plain_event("probe")));
  ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 1; }, 60s));
  {
    LoopHold hold;
    ASSERT_TRUE(hold.held());
    std::this_thread::sleep_for(600ms);  // past the silence
    raw_send(hook, plain_event("late").to_line() + "\n");
    ::shutdown(hook.get(), SHUT_WR);
  }
  EXPECT_EQ(said_before_the_end(hook, std::chrono::steady_clock::now() + 60s), "");
  EXPECT_TRUE(handler->wait([&] { return handler->events.size() == 2; }, 60s));
}

// A line that slips in as its silent connection is let go, after the
// server's last look and before the shut of its reading: whole, it is handled
// (a request answered) and the connection ends as soon as it is; cut by the
// shut, its hook is told why and the newcomer has the slot.
TEST_F(BusTest, ALineThatSlipsInAsItsConnectionIsLetGoIsHandledOrItsHookToldWhy) {
  handler->on_approval = [](const AgentEvent&, const std::shared_ptr<Reply>& r) { r->send(Decision::allow()); };
  auto request = sample_event("slipped");
  request.extra.awaits_decision = true;
  struct Case {
    std::string_view name;
    std::string line;
    bool request;
    std::string said;     // by the server to the slipped line's hook
    bool newcomer_taken;  // the slipped line was cut, and its slot is free
  } cases[] = {
      {"an event", plain_event("slipped").to_line() + "\n", false, "", false},
      {"a request", request.to_line() + "\n", true, Decision::allow().to_line() + "\n", false},
      {"a line longer than its socket takes at once", plain_event("slipped", 4 << 20).to_line() + "\n", false,
       io::refusal_line("Vesh Agent is busy: it holds 1 open connections, the most it takes"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handler->locked([&] {
      handler->events.clear();
      handler->approvals.clear();
      handler->replies.clear();
      return 0;
    });
    // Silence and lines never end anything here.
    auto server = start({.connections = 1, .silence = 120s, .line_time = 120s});
    auto hook = raw_connect(socket);
    ASSERT_TRUE(hook);
    // The newcomer is accepted after the hook, which connected first: the
    // server's first look at anything is at the hook, to make room.
    slip::arm(hook.get(), c.line);
    std::string refusal;
    const bool taken = send_event(socket, plain_event("newcomer"), &refusal).has_value();
    ASSERT_EQ(slip::client.load(), -1) << "the server never looked";
    EXPECT_GT(slip::sent.load(), 0u);
    // Cut, the slipped line frees the slot; handled, it may have been done
    // with before the newcomer's turn ended, or the newcomer hears why.
    if (c.newcomer_taken) EXPECT_TRUE(taken) << refusal;
    else EXPECT_TRUE(taken || !refusal.empty());
    if (c.request) {
      EXPECT_EQ(read_line(hook), c.said);
    } else {
      ::shutdown(hook.get(), SHUT_WR);  // as a hook does once its event is written
      EXPECT_EQ(said_before_the_end(hook, std::chrono::steady_clock::now() + 60s), c.said);
    }
    std::multiset<std::string> handled;
    const bool slipped_handled = !c.newcomer_taken;
    ASSERT_TRUE(handler->wait(
        [&] { return handler->events.size() + handler->approvals.size() == (taken ? 1u : 0u) + slipped_handled; },
        60s));
    for (const auto& e : handler->locked([&] { return handler->events; })) handled.insert(e.session_id);
    for (const auto& e : handler->locked([&] { return handler->approvals; })) handled.insert(e.session_id);
    EXPECT_EQ(handled.count("slipped"), slipped_handled ? 1u : 0u);
    EXPECT_EQ(handled.count("newcomer"), taken ? 1u : 0u);
  }
}

// Once a burst of socket work is over and the queue has run dry, the handler
// hears that what it held was let go, whether it came as large lines or as
// many connections; ordinary traffic says nothing.
TEST_F(BusTest, TheEndOfABurstOfSocketWorkIsTold) {
  struct Case {
    std::string_view name;
    std::function<void(const std::filesystem::path&)> burst;
  } cases[] = {
      {"a large line",
       [](const std::filesystem::path& at) { ASSERT_TRUE(send_event(at, plain_event("large", 9 << 20))); }},
      {"many connections",
       [](const std::filesystem::path& at) {
         for (int i = 0; i < 2500; ++i) ASSERT_TRUE(raw_connect(at));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handler = std::make_shared<RecordingHandler>();
    auto server = start();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(send_event(socket, plain_event(numbered("s", i))));
    ASSERT_TRUE(handler->wait([&] { return handler->events.size() == 20; }, 60s));
    c.burst(socket);
    ASSERT_TRUE(send_event(socket, plain_event("after")));
    EXPECT_TRUE(handler->wait([&] { return handler->releases >= 1; }, 60s));
    EXPECT_EQ(handler->locked([&] { return handler->releases; }), 1);
  }
}

// With every other slot held by a request waiting for its answer, a hook
// part-way through a long request keeps its slot while its bytes come at the
// line's pace, and a newcomer is turned away; one that has fallen behind the
// pace gives way instead, told why.
TEST_F(BusTest, ALineArrivingAtItsPaceKeepsItsSlot) {
  struct Case {
    std::string_view name;
    bool steady;  // 32 kB each 10 ms, a hundred times the pace; else 32 kB, then a byte each 100 ms
  } cases[] = {
      {"arriving steadily", true},
      {"fallen behind", false},
  };
  const std::string slots_taken = "Vesh Agent is busy: it holds 3 open connections, the most it takes";
  auto long_request = sample_event("long");
  long_request.extra.awaits_decision = true;
  long_request.extra.subject = std::string(8 << 20, 'x');
  const std::string line = long_request.to_line() + "\n";
  for (const auto& c : cases) {
    // A steady sender that a loaded machine held back for most of a second is
    // not steady: that run tells nothing, and is made again.
    for (int attempt = 1;; ++attempt) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(attempt);
      handler = std::make_shared<RecordingHandler>();
      // Only the pace decides here: the silence and the line's own time are far off.
      auto server = start({.connections = 3, .silence = 120s, .line_time = 120s, .line_pace = 16 << 10});
      std::vector<UniqueFd> waiting;
      for (int i = 0; i < 2; ++i) {
        waiting.push_back(raw_connect(socket));
        ASSERT_TRUE(waiting.back());
        auto request = sample_event(numbered("waits", i));
        request.extra.awaits_decision = true;
        raw_send(waiting.back(), request.to_line() + "\n");
      }
      ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == 2; }, 60s));

      auto sender = raw_connect(socket);
      ASSERT_TRUE(sender);
      std::atomic<bool> newcomer_came{false};
      std::atomic<std::size_t> sent{0};
      bool cut = false;
      std::atomic<bool> held_back{false};
      std::thread sending([&] {
        std::size_t at = 0;
        auto last = std::chrono::steady_clock::now();
        while (!newcomer_came && at + 1 < line.size()) {
          const std::size_t n = c.steady || at == 0 ? std::min<std::size_t>(32 << 10, line.size() - 1 - at) : 1;
          if (::send(sender.get(), line.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) {
            cut = true;
            return;
          }
          const auto now = std::chrono::steady_clock::now();
          if (now - last > 600ms) held_back = true;
          last = now;
          sent = at += n;
          std::this_thread::sleep_for(c.steady ? 10ms : 100ms);
        }
        cut = ::send(sender.get(), line.data() + at, line.size() - at, MSG_NOSIGNAL) !=
              static_cast<ssize_t>(line.size() - at);
      });
      if (c.steady) {
        for (int i = 0; i < 60'000 && sent < (256u << 10); ++i) std::this_thread::sleep_for(1ms);
      } else {
        for (int i = 0; i < 60'000 && sent == 0; ++i) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(3s);  // what came in a burst keeps a line at its pace for a second at most
      }
      std::string refusal;
      const bool taken = send_event(socket, plain_event("newcomer"), &refusal).has_value();
      const std::size_t sent_by_then = sent;
      newcomer_came = true;
      sending.join();
      EXPECT_LT(sent_by_then + 1, line.size()) << "the newcomer came after the line";
      if (c.steady && held_back && attempt < 5) {
        for (auto& reply : handler->locked([&] { return handler->replies; })) reply->send(Decision::allow());
        continue;
      }
      if (c.steady) {
        EXPECT_FALSE(taken);
        EXPECT_EQ(refusal, slots_taken);
        EXPECT_FALSE(cut);
        ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == 3; }, 60s));
        EXPECT_EQ(handler->approvals[2].extra.subject.size(), 8u << 20);
      } else {
        EXPECT_TRUE(taken);
        EXPECT_EQ(refusal, "");
        EXPECT_TRUE(cut);
        EXPECT_EQ(read_line(sender), io::refusal_line(slots_taken + ", and this event was arriving too slowly"));
        EXPECT_TRUE(handler->wait([&] { return handler->events.size() == 1; }, 60s));
      }
      for (auto& reply : handler->locked([&] { return handler->replies; })) reply->send(Decision::allow());
      break;
    }
  }
}

// Unfinished lines that fell behind their pace never keep an honest short
// event out of the bytes bound: the one holding the most gives way, told why,
// the other goes on, and the event is handled.
TEST_F(BusTest, LinesBehindTheirPaceGiveWayInTheBytesBound) {
  constexpr std::size_t kBound = 256 << 10;
  auto server = start({.buffered_bytes = kBound, .silence = 120s, .line_time = 120s, .line_pace = 16 << 10});
  UniqueFd larger = raw_connect(socket), smaller = raw_connect(socket);
  ASSERT_TRUE(larger && smaller);
  // All of the bound but 512 bytes, without a line feed: an event of a kilobyte does not fit beside them.
  const std::string start_of_line = "{\"subject\":\"";
  raw_send(larger, start_of_line + std::string((140 << 10) - start_of_line.size(), 'x'));
  raw_send(smaller, start_of_line + std::string(kBound - (140 << 10) - 512 - start_of_line.size(), 'y'));
  std::jthread trickling([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      for (const auto* fd : {&larger, &smaller}) ::send(fd->get(), "z", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(200ms);
    }
  });
  std::this_thread::sleep_for(3s);  // what came in a burst keeps a line at its pace for a second at most

  std::string refusal;
  EXPECT_TRUE(send_event(socket, plain_event("honest", 1 << 10), &refusal));
  EXPECT_EQ(refusal, "");
  EXPECT_TRUE(handler->wait([&] { return handler->events.size() == 1; }, 60s));
  trickling.request_stop();
  trickling.join();
  EXPECT_EQ(read_line(larger), io::refusal_line("Vesh Agent is busy: 256 kB of events wait to be handled, the most "
                                                "it holds, and this event was arriving too slowly"));
  EXPECT_FALSE(ends_within(smaller, 200ms));
}

// A connection whose request still waits behind a long handler call is not
// silent: it is answered, however long the call took.
TEST_F(BusTest, ARequestQueuedBehindASlowHandlerCallOutlastsTheSilence) {
  auto gated = std::make_shared<GatedHandler>();
  gated->on_approval = [](const AgentEvent&, const std::shared_ptr<Reply>& r) { r->send(Decision::allow()); };
  handler = gated;
  auto server = start({.silence = 200ms});
  std::unique_ptr<GatedHandler, void (*)(GatedHandler*)> opener(gated.get(), [](GatedHandler* g) { g->open(); });
  ASSERT_TRUE(send_event(socket, plain_event("slow")));  // its call holds the handler
  std::optional<Decision> answer;
  std::jthread hook([&] { answer = request_decision(socket, sample_event("queued"), 60s); });
  std::this_thread::sleep_for(2s);  // ten times the silence
  gated->open();
  hook.join();
  EXPECT_EQ(answer, Decision::allow());
  EXPECT_EQ(handler->locked([&] { return handler->events.size(); }), 1u);
}

// Whatever follows a request on its connection is never handled, even when it
// arrived with the request, before the handler took either.
TEST_F(BusTest, LinesAfterARequestAreNeverHandled) {
  auto request = sample_event("request");
  request.extra.awaits_decision = true;
  auto second_request = sample_event("after");
  second_request.extra.awaits_decision = true;
  struct Case {
    std::string_view name;
    std::string after;
  } cases[] = {
      {"an event", plain_event("after").to_line()},
      {"a second request", second_request.to_line()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handler = std::make_shared<RecordingHandler>();
    auto server = start();
    auto conn = raw_connect(socket);
    ASSERT_TRUE(conn);
    raw_send(conn, request.to_line() + "\n" + c.after + "\n");  // one read takes both
    ASSERT_TRUE(handler->wait([&] { return handler->replies.size() == 1; }));
    conn.reset();
    // The end comes after both lines: once it is handled, so is the second.
    ASSERT_TRUE(handler->wait([&] { return handler->closed.size() == 1; }));
    EXPECT_TRUE(handler->locked([&] { return handler->events.empty(); }));
    ASSERT_EQ(handler->locked([&] { return handler->approvals.size(); }), 1u);
    EXPECT_EQ(handler->approvals[0].session_id, "request");
  }
}

}  // namespace
}  // namespace vesh::bus
