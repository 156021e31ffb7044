/*
 * Checks that the event server's start fails for each bad socket path and that
 * describe_start_failure turns the error into a text naming the faulty path and what to do about
 * it. Each case builds its broken layout in a fresh TempDir, calls EventServer::start_with, and
 * compares the result with the expected text after with_facts fills in the folder and the path
 * length. Separate tests cover a path already held by a live server, and errors unrelated to the
 * path, where the text only joins the path with the system's message.
 */
#include "core/hooks/socket_problem.h"

#include "core/hooks/bus.h"
#include "core/hooks/bus_io.h"
#include "core/util/fd.h"

#include "tests/support/recording_handler.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace vesh::bus {
namespace {

using testing::RecordingHandler;
using testing::TempDir;
namespace fs = std::filesystem;

// The expected text with "{d}" for the temporary folder and "{n}" for the socket path's length.
std::string with_facts(std::string text, const fs::path& dir, const fs::path& socket) {
  // Both keys are three characters long, so replace(at, 3) swaps exactly the key. The next search
  // starts after the inserted value, so a folder name that itself contains "{d}" is not expanded
  // again. For a socket path of 150 bytes, "{n}" becomes "150".
  for (auto [key, value] : {std::pair{"{d}", dir.string()}, std::pair{"{n}", std::to_string(socket.native().size())}})
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, 3, value);
  return text;
}

void make_folder(const fs::path& path, mode_t mode) {
  // create_directories applies the process umask, so the chmod afterwards sets the exact mode the
  // case expects. For example, 0777 stays 0777 instead of 0755 under a umask of 022.
  fs::create_directories(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Changing the owner needs root, which is why only Who::Root cases call this; their expected texts
// name the new owner as user nobody.
void give_away(const fs::path& path) { ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path; }

// A socket file that nobody listens on, as a crash leaves it.
void bind_and_close(const fs::path& path) {
  // UniqueFd closes the socket when the function returns. By then bind has created the socket
  // file, and with no listen it stays behind with nobody answering.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto addr = io::address_of(path);
  // address_of yields nothing for a path that doesn't fit a socket address, which would stop the
  // setup here.
  ASSERT_TRUE(addr);
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr), 0) << path;
}

// Each case is set up for real, the server's start refuses it, and the text
// says what is wrong where.
TEST(SocketProblem, NamesThePathAndWhatToDo) {
  enum class Who { Anyone, Root, NotRoot };  // another user's files need root; a folder we may not write, its absence
  const fs::path sock = "run/events.sock";
  const std::string long_name(120, 'x');
  struct Case {
    std::string_view name;
    Who who;
    fs::path socket;  // below the temporary folder
    std::function<void(const TempDir&)> setup;
    std::string want;
  } cases[] = {
      {"a symbolic link at the socket's place", Who::Anyone, sock,
       [](const TempDir& d) {
         make_folder(d / "run", 0700);
         fs::create_symlink(d / "elsewhere.sock", d / "run/events.sock");
       },
       "{d}/run/events.sock is a symbolic link, not Vesh Agent's socket: remove it"},
      {"a file at the socket's place", Who::Anyone, sock, [](const TempDir& d) { d.write("run/events.sock", "kept"); },
       "{d}/run/events.sock is a file, not Vesh Agent's socket: move it away"},
      {"a folder at the socket's place", Who::Anyone, sock,
       [](const TempDir& d) { fs::create_directories(d / "run/events.sock"); },
       "{d}/run/events.sock is a folder, not Vesh Agent's socket: move it away"},
      {"another user's socket at the socket's place", Who::Root, sock,
       [](const TempDir& d) {
         make_folder(d / "run", 0700);
         bind_and_close(d / "run/events.sock");
         give_away(d / "run/events.sock");
       },
       "{d}/run/events.sock is a socket of user nobody, not yours: remove it"},
      {"a socket folder everyone may write to", Who::Anyone, sock, [](const TempDir& d) { make_folder(d / "run", 0777); },
       "{d}/run must belong to you and have mode 0700 (it has 0777)"},
      {"a socket folder its group may write to", Who::Anyone, sock,
       [](const TempDir& d) { make_folder(d / "run", 0770); },
       "{d}/run must belong to you and have mode 0700 (it has 0770)"},
      {"a socket folder we may not write to", Who::NotRoot, sock,
       [](const TempDir& d) { make_folder(d / "run", 0500); },
       "{d}/run must belong to you and have mode 0700 (it has 0500)"},
      {"a socket folder of another user", Who::Root, sock,
       [](const TempDir& d) {
         make_folder(d / "run", 0700);
         give_away(d / "run");
       },
       "{d}/run must belong to you and have mode 0700 (it belongs to user nobody)"},
      {"a folder above that everyone may write to", Who::Anyone, "shared/vesh-agent/events.sock",
       [](const TempDir& d) { make_folder(d / "shared", 0777); },
       "{d}/shared holds the socket's folder, so it must belong to you or root and nobody else may write to it, "
       "unless it is sticky as /tmp is (it has 0777)"},
      {"a folder above of another user", Who::Root, "theirs/vesh-agent/events.sock",
       [](const TempDir& d) {
         make_folder(d / "theirs", 0755);
         give_away(d / "theirs");
       },
       "{d}/theirs holds the socket's folder, so it must belong to you or root and nobody else may write to it, "
       "unless it is sticky as /tmp is (it belongs to user nobody)"},
      {"a file where the socket's folder goes", Who::Anyone, sock, [](const TempDir& d) { d.write("run", ""); },
       "{d}/run is a file, not a folder: move it away"},
      {"a file further up", Who::Anyone, "state/vesh-agent/events.sock", [](const TempDir& d) { d.write("state", ""); },
       "{d}/state is a file, not a folder: move it away"},
      {"a symbolic link to nothing where the socket's folder goes", Who::Anyone, sock,
       [](const TempDir& d) { fs::create_symlink(d / "gone", d / "run"); },
       "{d}/run is a symbolic link to nothing: remove it"},
      {"a missing folder inside one we may not write to", Who::NotRoot, "locked/vesh-agent/events.sock",
       [](const TempDir& d) { make_folder(d / "locked", 0500); },
       "Can't make {d}/locked/vesh-agent: you may not write to {d}/locked"},
      {"a path too long for a socket", Who::Anyone, fs::path(long_name) / "events.sock", [](const TempDir&) {},
       "{d}/" + long_name + "/events.sock is too long for a socket ({n} bytes; the most is 107): "
       "set VESHAGENT_SOCKET to a shorter path"},
  };
  const bool root = ::geteuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // chown needs root, so Root cases are skipped without it. Root ignores permission bits, so
    // under root a 0500 folder would still be writable and the NotRoot cases would not fail.
    if ((c.who == Who::Root && !root) || (c.who == Who::NotRoot && root)) continue;
    // A fresh TempDir per case keeps one case's leftovers out of the next.
    TempDir dir;
    c.setup(dir);
    const fs::path socket = dir / c.socket;
    auto server = EventServer::start_with(socket, std::make_shared<RecordingHandler>());
    // Every case must make the start fail; its error, together with the socket path, is what
    // describe_start_failure turns into text.
    ASSERT_FALSE(server);
    // with_facts fills in this case's temporary folder and the socket path's length in bytes.
    EXPECT_EQ(describe_start_failure(socket, server.error()), with_facts(c.want, dir.path(), socket));
  }
}

TEST(SocketProblem, AnotherServerOnThePath) {
  TempDir dir;
  const fs::path socket = dir / "run/events.sock";
  // first stays alive while the second start runs, so the socket file has a live listener behind
  // it.
  auto first = EventServer::start_with(socket, std::make_shared<RecordingHandler>());
  ASSERT_TRUE(first);
  auto second = EventServer::start_with(socket, std::make_shared<RecordingHandler>());
  ASSERT_FALSE(second);
  EXPECT_EQ(describe_start_failure(socket, second.error()),
            "Another program listens on " + socket.string() + " already, perhaps another copy of Vesh Agent: quit it");
}

// Nothing wrong with the path: its own text, with the path.
TEST(SocketProblem, OtherwiseTheErrorWithThePath) {
  TempDir dir;
  make_folder(dir / "run", 0700);
  const fs::path socket = dir / "run/events.sock";
  // Too many open files has nothing to do with the path, so the text just joins the path and the
  // system's message for the error.
  EXPECT_EQ(describe_start_failure(socket, std::make_error_code(std::errc::too_many_files_open)),
            "Can't listen on " + socket.string() + ": Too many open files");
  // A link at the place matters only to the bind it stopped.
  fs::create_symlink(dir / "elsewhere", socket);
  EXPECT_EQ(describe_start_failure(socket, std::make_error_code(std::errc::too_many_files_open)),
            "Can't listen on " + socket.string() + ": Too many open files");
  // An empty path gets its own text whatever the error; here the error is filename_too_long.
  EXPECT_EQ(describe_start_failure("", std::make_error_code(std::errc::filename_too_long)),
            "No path is set for the event socket");
}

}  // namespace
}  // namespace vesh::bus
