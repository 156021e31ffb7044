/*
 * Turns a failed start of the event socket into one sentence that tells the user what is wrong and
 * what to do. describe_start_failure runs its checks in a fixed order: empty path, path length,
 * the chain of folders down to the socket's folder, the folder above it, the folder itself, and,
 * only when the address is in use, whatever already sits at the socket's path. Each helper returns
 * nothing when it finds no problem, so the next check runs. When none of them reports anything,
 * the error's own message is used.
 */
#include "core/hooks/socket_problem.h"

#include "core/hooks/bus_io.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>

namespace vesh::bus {

namespace {

// Keeps only the permission bits, including setuid, setgid and sticky, and prints them as four
// octal digits: a folder with st_mode 040755 gives "0755".
std::string mode_text(mode_t mode) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
  return text.data();
}

// The reentrant lookup uses a 4096-byte buffer. When there is no entry, or the lookup fails, it
// falls back to the number, e.g. "user 1001".
std::string user_text(uid_t uid) {
  std::array<char, 4096> buffer{};
  passwd entry{}, *found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return "user " + std::string(found->pw_name);
  return "user " + std::to_string(uid);
}

// S_ISLNK can only hold for modes taken from lstat. Anything that matches no test, such as a block
// or character device, reads as "a device".
const char* kind_text(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISFIFO(mode)) return "a named pipe";
  return "a device";
}

// The first folder on the way down to `folder` that is something else; the
// server cannot make its folder through it.
std::optional<std::string> not_a_folder(const std::filesystem::path& folder) {
  // Builds the path one component at a time. stat follows links, so a link to a folder passes.
  // When stat fails, lstat separates a dangling link from a part that is simply missing; a missing
  // part ends the walk with nothing to report, because the server can still make it.
  std::filesystem::path p;
  for (const auto& part : folder) {
    p /= part;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return p.string() + " is a symbolic link to nothing: remove it";
      return std::nullopt;
    }
    // Example: for the folder /tmp/a/b, where /tmp/a is a regular file, this returns "/tmp/a is a
    // file, not a folder: move it away".
    if (!S_ISDIR(st.st_mode)) return p.string() + " is " + kind_text(st.st_mode) + ", not a folder: move it away";
  }
  return std::nullopt;
}

std::optional<std::string> folder_problem(const std::filesystem::path& folder, std::error_code error) {
  if (folder.empty()) return std::nullopt;  // the working folder, which the server takes as it is
  if (auto found = not_a_folder(folder)) return found;
  struct stat st {};
  const auto parent = folder.parent_path();
  // The check `parent != folder` stops at "/", whose parent_path is itself. A parent that cannot
  // be stat'ed is skipped. The message names a foreign owner, meaning neither us nor root, before
  // it falls back to showing the mode.
  if (!parent.empty() && parent != folder && ::stat(parent.c_str(), &st) == 0 && io::others_may_swap(st)) {
    const bool foreign = st.st_uid != ::geteuid() && st.st_uid != 0;
    return parent.string() +
           " holds the socket's folder, so it must belong to you or root and nobody else may write to it, "
           "unless it is sticky as /tmp is (it " +
           (foreign ? "belongs to " + user_text(st.st_uid) : "has " + mode_text(st.st_mode)) + ")";
  }
  if (::stat(folder.c_str(), &st) != 0) {
    // Missing, and not made: the nearest folder that is there refused it.
    auto there = folder.parent_path();
    // Climbs to the nearest existing ancestor. It stops at "/" because "/".parent_path() is "/". A
    // relative path can climb to empty, and then nothing is reported.
    while (!there.empty() && there != there.parent_path() && ::access(there.c_str(), F_OK) != 0)
      there = there.parent_path();
    // Making an entry in a folder needs both write and search permission on it.
    if (!there.empty() && ::access(there.c_str(), W_OK | X_OK) != 0)
      return "Can't make " + folder.string() + ": you may not write to " + there.string();
    return std::nullopt;
  }
  const bool ours = st.st_uid == ::geteuid();
  // The folder is ours, yet we lack our own write or search bit and got permission denied.
  // Example: mode 0500.
  const bool shut_out = ours && error == std::errc::permission_denied &&
                        (st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR);
  if (io::others_may_replace(st) || shut_out)
    return folder.string() + " must belong to you and have mode 0700 (it " +
           (ours ? "has " + mode_text(st.st_mode) : "belongs to " + user_text(st.st_uid)) + ")";
  return std::nullopt;
}

// What holds the socket's place; the server leaves all but a socket of ours
// that nobody listens on.
std::optional<std::string> entry_problem(const std::filesystem::path& socket) {
  struct stat st {};
  // lstat looks at a link itself rather than its target. When nothing is at the path, there is
  // nothing to blame.
  if (::lstat(socket.c_str(), &st) != 0) return std::nullopt;
  const std::string path = socket.string();
  if (S_ISLNK(st.st_mode)) return path + " is a symbolic link, not Vesh Agent's socket: remove it";
  if (!S_ISSOCK(st.st_mode))
    return path + " is " + kind_text(st.st_mode) + ", not Vesh Agent's socket: move it away";
  if (st.st_uid != ::geteuid()) return path + " is a socket of " + user_text(st.st_uid) + ", not yours: remove it";
  // The address is in use, and the path holds our own socket, so something is listening on it.
  return "Another program listens on " + path + " already, perhaps another copy of Vesh Agent: quit it";
}

}  // namespace

std::string describe_start_failure(const std::filesystem::path& socket, std::error_code error) {
  if (socket.empty()) return "No path is set for the event socket";
  // The limit shown is sun_path's size less one byte for the terminating NUL, e.g. 107 on Linux,
  // where sun_path holds 108.
  if (!io::address_of(socket))
    return socket.string() + " is too long for a socket (" + std::to_string(socket.native().size()) +
           " bytes; the most is " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
           "): set VESHAGENT_SOCKET to a shorter path";
  // Runs before the entry check, so a bad folder is reported even when the error is "address in
  // use".
  if (auto found = folder_problem(socket.parent_path(), error)) return *found;
  if (error == std::errc::address_in_use)
    if (auto found = entry_problem(socket)) return *found;
  return "Can't listen on " + socket.string() + ": " + error.message();
}

}  // namespace vesh::bus
