#include "core/insight/servers.h"

#include "tests/support/ports.h"
#include "tests/support/temp_dir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp so that children inherit the current environment, including any PATH or
// HOME a ScopedEnv has set.
extern char** environ;

namespace vesh::servers {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vesh::testing::TempDir;

const fs::path fixtures = fs::path(VESH_FIXTURES) / "servers";

std::string fixture(const char* name) { return vesh::testing::read_file(fixtures / name); }

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The pointer from getenv may not survive the setenv below, so the old value is copied into a
    // std::string first.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Puts the old value back, or unsets the variable when there was none, so a test that ran with
  // it unset leaves it unset.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  // Copies are deleted because each copy would restore the variable once more when it is
  // destroyed.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// ---------------------------------------------------------------- parsers

TEST(ParseLsofListen, OneTriplePerProcessAndPortOrderedByPidThenPort) {
  auto listeners = parse_lsof_listen(fixture("lsof_listen.txt"));
  std::vector<std::string> keys;
  // Joining pid and port into one string lets ElementsAre check the full order, pid first and then
  // port, as in 87:3000 before 87:3001 before 412:80.
  for (const auto& l : listeners) keys.push_back(std::to_string(l.pid) + ":" + std::to_string(l.port));
  EXPECT_THAT(keys, ElementsAre("87:3000", "87:3001", "412:80", "412:443", "500:45000", "501:45001", "600:5432",
                                "700:9000", "701:9001", "702:9002", "800:8081", "801:8081", "900:4000", "950:7000",
                                "951:7001", "1200:8000"));
  EXPECT_EQ(listeners.front().process, "node");
  // The fifth record keeps a process name that contains a space.
  EXPECT_EQ(listeners[4].process, "Code Helper");
}

TEST(ParseLsofListen, FieldRules) {
  // The first name of a repeated (pid, port) stays; CR before LF is dropped;
  // an unreadable pid becomes 0; ports that do not read as 16-bit numbers are ignored.
  auto listeners = parse_lsof_listen(
      "p10\r\ncfirst\r\nn*:3000\r\np10\ncsecond\nn[::]:3000\nn*:65536\nn*:-1\nn*:\nn4000\n\n"
      "p+11\ncplus\nn*:+5000\np4294967296\ncbig\nn*:6000\nx\n");
  ASSERT_EQ(listeners.size(), 4u);
  EXPECT_EQ(listeners[0], (Listener{0, 6000, "big"}));
  EXPECT_EQ(listeners[1], (Listener{10, 3000, "first"}));
  EXPECT_EQ(listeners[2], (Listener{10, 4000, "second"}));  // a name without ":" is the port itself
  EXPECT_EQ(listeners[3], (Listener{11, 5000, "plus"}));
  // Empty input gives no listeners.
  EXPECT_TRUE(parse_lsof_listen("").empty());
}

TEST(ParseLsofCwd, LastFolderPerProcessWins) {
  // For pid 5, /b replaces /a, and the fcwd line is not a folder. pbad reads as pid 0, so /orphan
  // is kept under 0, which gives three entries.
  auto folders = parse_lsof_cwd("p5\nfcwd\nn/a\nn/b\np6\nn/with space/x\npbad\nn/orphan\n");
  EXPECT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[5], "/b");
  EXPECT_EQ(folders[6], "/with space/x");
  EXPECT_EQ(folders[0], "/orphan");
}

TEST(ParsePs, SplitsPidElapsedAndCommand) {
  auto table = parse_ps(fixture("ps.txt"));
  // The uptime is the elapsed column in seconds: 05:07 is 5*60+7 = 307.
  EXPECT_EQ(table.at(87), (PsEntry{307, "node server.js --port 3000"}));
  EXPECT_EQ(table.at(600), (PsEntry{93784, "/usr/lib/postgresql/15/bin/postgres -D /var/lib/postgresql/15/main"}));
  EXPECT_EQ(table.at(1200), (PsEntry{176707, "/usr/bin/python3 manage.py runserver"}));
  EXPECT_FALSE(table.contains(900)) << "elapsed time 7 is not a ps time";

  auto odd = parse_ps("12 00:05\n13\nx 00:01 cmd\n12 00:06 later\r\n14\t01:00\tcmd\twith\ttabs\n");
  EXPECT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd.at(12), (PsEntry{6, "later"}));
  EXPECT_EQ(odd.at(14), (PsEntry{60, "cmd with tabs"}));
}

TEST(ParseEtime, Formats) {
  // Accepted forms are mm:ss, hh:mm:ss and d-hh:mm:ss; for example, 2-01:05:07 is 2*86400 + 3600 +
  // 300 + 7 = 176707. A leading plus is accepted, but a minus, an empty part, a leading space, a
  // lone number or a fourth part gives nullopt.
  struct Case {
    const char* text;
    std::optional<std::uint64_t> seconds;
  } cases[] = {
      {"05:07", 307},
      {"01:05:07", 3907},
      {"2-01:05:07", 2 * 86400 + 3907},
      {"+1:+2", 62},
      {"00:00", 0},
      {"7", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"-01:00:00", std::nullopt},
      {"x-01:00:00", std::nullopt},
      {"1-2-03:04", std::nullopt},
      {"05:", std::nullopt},
      {" 05:07", std::nullopt},
      {"05:-7", std::nullopt},
      {"", std::nullopt},
      // Untrusted figures: the largest that fits, and sums that would wrap.
      {"00:18446744073709551615", 18446744073709551615ull},
      {"00:01:18446744073709551615", std::nullopt},
      {"213503982334601-00:00:00", 213503982334601ull * 86400},
      {"213503982334601-08:00:00", std::nullopt},
      {"213503982334602-00:00:00", std::nullopt},
      {"99999999999999999999-00:00:00", std::nullopt},
  };
  // 213503982334601 days are 18446744073709526400 seconds, which leaves only 25215 below the
  // 64-bit maximum. Adding eight hours (28800) must therefore fail rather than wrap.
  for (const auto& c : cases) EXPECT_EQ(parse_etime(c.text), c.seconds) << c.text;
}

TEST(ParseStatStartTime, ReadsFieldTwentyTwoAfterTheCommandName) {
  const std::string tail = " S 1 2 3 0 -1 4194304 1 2 3 4 5 6 7 8 20 0 1 0 132159 27410432 5273";
  // Fields are counted from the pid: after the name in parentheses, the tail's 132159 is the 20th
  // value, which is field 22 overall.
  EXPECT_EQ(parse_stat_start_time("14659 (python3)" + tail), 132159u);
  // A command name may hold spaces and parentheses.
  EXPECT_EQ(parse_stat_start_time("14659 (a) b (c))" + tail), 132159u);
  // Too few fields, no parenthesis, or a start time too big for 64 bits each give nullopt.
  EXPECT_EQ(parse_stat_start_time("14659 (python3) S 1 2"), std::nullopt);
  EXPECT_EQ(parse_stat_start_time("no parenthesis" + tail), std::nullopt);
  EXPECT_EQ(parse_stat_start_time("1 (x) S 1 2 3 0 -1 4194304 1 2 3 4 5 6 7 8 20 0 1 0 99999999999999999999 1"),
            std::nullopt);
  // The test process's own stat line must parse too.
  auto self = vesh::testing::read_file("/proc/self/stat");
  EXPECT_TRUE(parse_stat_start_time(self)) << self;
}

TEST(ServersPidList, DistinctPidsSortedAsText) {
  std::vector<Listener> listeners = {{87, 1, ""}, {1200, 2, ""}, {87, 3, ""}, {9, 4, ""}};
  // Sorted as text, 1200 comes before 87 and 87 before 9; pid 87 appears only once.
  EXPECT_EQ(pid_list(listeners), "1200,87,9");
  EXPECT_EQ(pid_list({}), "");
  EXPECT_EQ(pid_list({{0, 80, ""}, {42, 3000, ""}}), "42");  // 0 would make ps refuse the whole list
}

// ---------------------------------------------------------------- rules

TEST(IsDevServer, Rules) {
  const std::string home = "/home/ann";
  struct Case {
    const char* name;
    const char* cwd;
    const char* command;
    std::uint16_t port;
    bool listed;
  } cases[] = {
      {"node", "/home/ann/web", "node server.js", 3000, true},
      {"node", "/home/ann/web", "node server.js", 1023, false},
      {"node", "/home/ann/web", "node server.js", 1024, true},
      {"python3", "/home/ann/web", "python3 -m http.server", 443, false},
      // Helpers and application bundles, in any letter case.
      {"Code Helper", "/home/ann/web", "/opt/code", 45000, false},
      {"node-HELPER", "/", "node x", 45000, false},
      {"node", "/home/ann/web", "/Applications/X.app/Contents/MacOS/node", 45000, false},
      // Runtimes: the name itself, or followed by "." or "3".
      {"python3.12", "/srv", "", 8000, true},
      {"ruby3.3", "/srv", "", 8000, true},
      {"node.js", "/srv", "", 8000, true},
      {"Node", "/srv", "", 8000, true},
      {"beam.smp", "/srv", "", 4369, true},
      {"pythonista", "/srv", "", 8000, false},
      {"gopls", "/srv", "", 8000, false},
      {"go2", "/srv", "", 8000, false},
      // Databases: a name part anywhere in the name.
      {"postgres", "/var/lib/postgresql", "", 5432, true},
      {"mysqld", "", "", 3306, true},
      {"redis-server", "/", "", 6379, true},
      // Inside the home folder: any program below it, unless it is a system one.
      {"myserver", "/home/ann/proj/api", "/home/ann/proj/api/bin/myserver", 9000, true},
      {"myserver", "/home/ann/p", "/home/ann/p/myserver", 9000, true},
      {"myserver", "/home/ann", "/home/ann/bin/myserver", 9000, false},
      {"myserver", "/home/ann/", "/home/ann/bin/myserver", 9000, false},
      {"node", "/home/ann", "node", 9000, true},
      {"foo", "/home/ann/tools", "/usr/libexec/foo", 7000, false},
      {"bar", "/home/ann/tools", "/System/Library/bar", 7000, false},
      {"myserver", "/home/ann2/proj", "/home/ann2/proj/myserver", 9000, false},
      {"myserver", "/srv/proj/api/deep", "/srv/proj/api/deep/myserver", 9000, false},
      {"someapp", "", "someapp", 9002, false},
  };
  // From the table: ports below 1024 never count. The home rule needs cwd strictly below home at a
  // folder boundary, so neither /home/ann itself nor /home/ann2 matches. node in /home/ann still
  // passes, through the runtime rule.
  for (const auto& c : cases)
    EXPECT_EQ(is_dev_server(c.name, c.cwd, c.command, c.port, home), c.listed)
        << c.name << " in '" << c.cwd << "' on " << c.port;
}

TEST(IsDevServer, HomeFolderSpelling) {
  // A trailing slash on HOME changes nothing; an unset or root home turns the home rule off.
  EXPECT_TRUE(is_dev_server("myserver", "/home/ann/proj", "x", 9000, "/home/ann/"));
  EXPECT_FALSE(is_dev_server("myserver", "/srv/proj", "x", 9000, "/"));
  EXPECT_FALSE(is_dev_server("myserver", "/srv/proj", "x", 9000, ""));
  // A relative home and cwd don't turn the home rule on either.
  EXPECT_FALSE(is_dev_server("myserver", "srv/proj", "x", 9000, "srv"));
}

TEST(DetectFramework, TableThenMetroThenName) {
  struct Case {
    const char* name;
    const char* command;
    std::uint16_t port;
    const char* label;
  } cases[] = {
      {"node", "node /w/node_modules/.bin/next dev", 3000, "Next.js"},
      {"node", "node /w/node_modules/.bin/VITE", 5173, "Vite"},
      {"node", "node wrangler dev", 8787, "Wrangler"},
      {"workerd", "workerd serve", 8787, "Wrangler"},
      {"python3", "/usr/bin/python3 manage.py runserver", 8000, "Django"},
      {"python3", "uvicorn main:app", 8000, "FastAPI"},
      {"ruby", "puma 6.0 (tcp://0.0.0.0:3000)", 3000, "Rails"},
      {"postgres", "/usr/lib/postgresql/15/bin/postgres -D /x", 5432, "Postgres"},
      {"python3", "jupyter-lab", 8888, "Jupyter"},
      {"python3", "streamlit run app.py", 8501, "Streamlit"},
      // The first row wins: "next" before "vite".
      {"node", "vite --config next.config", 3000, "Next.js"},
      {"node", "node index.js", 8081, "Metro"},
      {"node", "node expo start", 8081, "Expo"},
      {"node", "node index.js", 3000, "Node"},
      {"python3.12", "", 8000, "Python3.12"},
      {"Ember", "", 4200, "Ember"},
      {"_srv", "", 4200, "_srv"},
      {"érable", "", 4200, "érable"},
      {"", "", 4200, ""},
  };
  // Command matching ignores letter case (VITE gives Vite). On 8081 the label is Metro unless the
  // command names expo. Otherwise the label is the name with its first letter raised to upper case
  // only when that letter is ASCII lowercase, so _srv and érable stay as they are and an empty
  // name gives an empty label.
  for (const auto& c : cases) EXPECT_EQ(detect_framework(c.name, c.command, c.port), c.label) << c.command;
}

// ---------------------------------------------------------------- list() over recorded tool output

// `lsof` and `ps` stand-ins on PATH that print recorded output and log how they were called.
class RecordedTools {
 public:
  // PATH holds this bin folder alone, so list() can reach no real lsof or ps, and the scripts call
  // /bin/cat by full path for the same reason. An lsof call with sTCP:LISTEN among its arguments
  // prints the given listen fixture; any other lsof call prints the working-folder fixture. HOME
  // matches the /home/ann folders used in the fixtures.
  explicit RecordedTools(const std::string& listen_fixture) {
    auto bin = dir_ / "bin";
    fs::create_directories(bin);
    log_ = dir_ / "calls.log";
    write_tool(bin / "lsof", "case \"$*\" in\n  *sTCP:LISTEN*) exec /bin/cat '" + (fixtures / listen_fixture).string() +
                                 "' ;;\n  *) exec /bin/cat '" + (fixtures / "lsof_cwd.txt").string() + "' ;;\nesac\n");
    write_tool(bin / "ps", "exec /bin/cat '" + (fixtures / "ps.txt").string() + "'\n");
    path_.emplace("PATH", bin.string());
    home_.emplace("HOME", "/home/ann");
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::string all = vesh::testing::read_file(log_);
    // Splits the log at newlines; printf ends each logged call with one.
    for (std::size_t pos = 0; pos < all.size();) {
      std::size_t nl = all.find('\n', pos);
      lines.push_back(all.substr(pos, nl - pos));
      pos = nl + 1;
    }
    return lines;
  }

  // Deleting a script leaves that tool missing, since PATH holds nothing else.
  void remove(const char* tool) { fs::remove(dir_ / "bin" / tool); }

 private:
  void write_tool(const fs::path& p, const std::string& body) {
    // Each script first appends its own base name and arguments to calls.log as one line, then
    // runs its body. TempDir::write takes a path relative to the folder, hence lexically_relative.
    dir_.write(p.lexically_relative(dir_.path()),
               "#!/bin/sh\nprintf '%s\\n' \"${0##*/} $*\" >> '" + log_.string() + "'\n" + body);
    // owner_all sets the mode to read, write and execute for the owner, so the script can run.
    fs::permissions(p, fs::perms::owner_all);
  }

  TempDir dir_;
  fs::path log_;
  // Declared after dir_, so PATH and HOME are restored before the folder is removed.
  std::optional<ScopedEnv> path_, home_;
};

// "pid port label" per record, in order.
std::vector<std::string> rows(const std::vector<DevServer>& servers) {
  std::vector<std::string> out;
  for (const auto& s : servers) out.push_back(std::to_string(s.pid) + " " + std::to_string(s.port) + " " + s.framework);
  return out;
}

TEST(ServersList, RecordedOutputGivesDevServersByPort) {
  RecordedTools tools("lsof_listen.txt");
  auto servers = list();

  // Records come ordered by port. Of the 16 fixture listeners, eight pass the rules; for example,
  // pid 412 on ports 80 and 443 is dropped for being below 1024.
  EXPECT_THAT(rows(servers), ElementsAre("87 3000 Node", "87 3001 Node", "900 4000 Ruby3.3", "600 5432 Postgres",
                                        "1200 8000 Django", "800 8081 Metro", "801 8081 Expo", "700 9000 Myserver"));

  ASSERT_EQ(servers.size(), 8u);
  EXPECT_EQ(servers[0], (DevServer{87, 3000, "node", "Node", "/home/ann/web", "node server.js --port 3000", 307}));
  EXPECT_EQ(servers[4], (DevServer{1200, 8000, "python3", "Django", "/home/ann/shop",
                                   "/usr/bin/python3 manage.py runserver", 176707}));
  // ps gave an unreadable elapsed time for 900: no uptime and no command line.
  EXPECT_EQ(servers[2], (DevServer{900, 4000, "ruby3.3", "Ruby3.3", "/srv/app", "", 0}));

  // The pid list holds the 14 distinct pids sorted as text, and the same list goes to both later
  // calls.
  EXPECT_THAT(tools.calls(),
              ElementsAre("lsof -nP -iTCP -sTCP:LISTEN -Fpcn",
                          "lsof -a -d cwd -p 1200,412,500,501,600,700,701,702,800,801,87,900,950,951 -Fpn",
                          "ps -o pid=,etime=,command= -p 1200,412,500,501,600,700,701,702,800,801,87,900,950,951"));
}

TEST(ServersList, NothingListeningRunsOnlyTheFirstTool) {
  TempDir empty;
  // The fixture name is an absolute path, so fixtures / name yields it unchanged and lsof prints
  // an empty file. With no listeners, list() makes no further call.
  RecordedTools tools((empty.write("none.txt", "")).string());
  EXPECT_TRUE(list().empty());
  EXPECT_THAT(tools.calls(), ElementsAre("lsof -nP -iTCP -sTCP:LISTEN -Fpcn"));
}

TEST(ServersList, MissingToolsGiveDefaults) {
  {
    RecordedTools tools("lsof_listen.txt");
    tools.remove("lsof");
    EXPECT_TRUE(list().empty());
  }
  RecordedTools tools("lsof_listen.txt");
  tools.remove("ps");
  auto servers = list();
  // Without ps: no uptime and no command line, so the system-program and
  // bundle rules cannot match and labels fall back to names.
  for (const auto& s : servers) {
    EXPECT_EQ(s.uptime_seconds, 0u);
    EXPECT_EQ(s.command, "");
  }
  // Without a command line, 950 and 951 are no longer seen as system programs and 501 no longer as
  // a bundle. 1200 is labelled from its name instead of Django, and 801 falls back to Metro.
  EXPECT_THAT(rows(servers),
              ElementsAre("87 3000 Node", "87 3001 Node", "900 4000 Ruby3.3", "600 5432 Postgres", "950 7000 Foo",
                          "951 7001 Bar", "1200 8000 Python3", "800 8081 Metro", "801 8081 Metro",
                          "700 9000 Myserver", "501 45001 Electron"));
}

// ---------------------------------------------------------------- run()

TEST(ServersRun, OutputIsDecodedLossilyWhateverTheExitStatus) {
  // The \377 byte is not valid UTF-8 and becomes U+FFFD (EF BF BD). Stderr and the exit status 3
  // are ignored, and a tool that can't be found gives nullopt.
  EXPECT_EQ(run("printf", {"a\\377b"}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(run("sh", {"-c", "echo out; echo err >&2; exit 3"}), "out\n");
  EXPECT_EQ(run("vesh-no-such-tool", {}), std::nullopt);
}

// ---------------------------------------------------------------- stop()

// A child process that is killed and reaped when the test ends, however it ends.
class Child {
 public:
  // All three standard streams go to /dev/null, the chdir action is added only when cwd is given,
  // and posix_spawnp searches PATH for argv[0]. On failure pid_ is -1, which running() and the
  // destructor treat as no child.
  Child(const std::vector<std::string>& argv, const fs::path& cwd = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    // SIGKILL followed by wait reaps the child, so it does not linger after the test.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    wait();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  // The wait status once it has ended.
  int wait() {
    int status = 0;
    // The wait is retried when a signal interrupts it. Setting pid_ to -1 afterwards keeps the
    // destructor from killing an id that has already been reaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
};


bool accepts(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

bool wait_until_listening(Child& child, std::uint16_t port) {
  // Polls every 50 ms for at most 1200 rounds, about a minute, and gives up at once if the child
  // has ended.
  for (int i = 0; i < 1200; ++i) {
    if (accepts(port)) return true;
    if (!child.running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The pointer points into servers, so it is valid only while that vector lives.
const DevServer* find_port(const std::vector<DevServer>& servers, std::uint16_t port) {
  for (const auto& s : servers)
    if (s.port == port) return &s;
  return nullptr;
}

TEST(ServersStop, RefusesIdsThatAreNoDevServerOfThisUser) {
  // Refused ids are 0, 1, the test's own pid, one above INT_MAX, and the largest 32-bit value.
  for (std::uint32_t pid : {0u, 1u, static_cast<std::uint32_t>(::getpid()), static_cast<std::uint32_t>(INT_MAX) + 1,
                            0xFFFFFFFFu})
    EXPECT_FALSE(stop(pid)) << pid;

  // A process of this user that listens on nothing is left alone.
  Child sleeper({"sleep", "30"});
  ASSERT_GT(sleeper.pid(), 0);
  // A process of this user that doesn't listen is refused and must still be running afterwards.
  EXPECT_FALSE(stop(static_cast<std::uint32_t>(sleeper.pid())));
  EXPECT_TRUE(sleeper.running());

  // An id that no longer exists.
  Child gone({"true"});
  const auto old = static_cast<std::uint32_t>(gone.pid());
  // Reaping first makes sure the id no longer belongs to a live child.
  gone.wait();
  EXPECT_FALSE(stop(old));
}

TEST(ServersStop, RefusesAnotherUsersServer) {
  if (::getuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/python3"))
    GTEST_SKIP() << "needs root, setpriv and /usr/bin/python3 to start a server as another user";
  const std::uint16_t port = testing::unused_port();
  // setpriv runs the python3 server as uid and gid 65534 with no supplementary groups, from the
  // root folder.
  Child server({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-m",
                "http.server", "--bind", "127.0.0.1", std::to_string(port)},
               "/");
  ASSERT_TRUE(wait_until_listening(server, port));
  // The server must be listed, so the refusal comes from its owner and not from the pid being
  // unknown.
  ASSERT_NE(find_port(list(), port), nullptr) << "listed, as a runtime";
  EXPECT_FALSE(stop(static_cast<std::uint32_t>(server.pid())));
  EXPECT_TRUE(server.running());
}

TEST(ServersLive, RealHttpServerIsListedAndStopped) {
  TempDir tmp;
  const fs::path site = tmp / "home" / "site";
  fs::create_directories(site);
  // HOME points at tmp/home, so site lies below home and the home rule applies.
  ScopedEnv home("HOME", (tmp / "home").string());

  const std::uint16_t port = testing::unused_port();
  // The deadline is counted from before the spawn.
  const auto started = std::chrono::steady_clock::now();
  Child server({"python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port)}, site);
  ASSERT_GT(server.pid(), 0) << "python3 could not be started";
  ASSERT_TRUE(wait_until_listening(server, port));
  // ps counts whole seconds; let one pass so the uptime shows.
  std::this_thread::sleep_until(started + std::chrono::milliseconds(1500));

  auto servers = list();
  const DevServer* s = find_port(servers, port);
  ASSERT_NE(s, nullptr) << "port " << port << " not listed";
  EXPECT_EQ(s->pid, static_cast<std::uint32_t>(server.pid()));
  EXPECT_EQ(s->cwd, site.string());
  EXPECT_THAT(s->process, StartsWith("python"));
  EXPECT_THAT(s->command, HasSubstr("-m http.server --bind 127.0.0.1 " + std::to_string(port)));
  EXPECT_GE(s->uptime_seconds, 1u);
  EXPECT_LT(s->uptime_seconds, 3600u);
  EXPECT_EQ(s->framework, detect_framework(s->process, s->command, port));

  // stop must end the server with SIGTERM, as the wait status shows, and the port must then be
  // gone from the list.
  ASSERT_TRUE(stop(s->pid));
  const int status = server.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(find_port(list(), port), nullptr);
}

}  // namespace
}  // namespace vesh::servers
