#include "core/hooks/bus_io.h"

#include "core/util/json.h"
#include "core/util/fd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vesh::bus::io {

// Others may not replace what is in the socket's folder: it is ours and only
// we write there, or it is sticky, as /tmp.
bool others_may_replace(const struct stat& st) {
  bool sticky = st.st_mode & S_ISVTX;
  bool others_write = st.st_mode & (S_IWGRP | S_IWOTH);
  return !sticky && (st.st_uid != ::geteuid() || others_write);
}

// Nor may they rename the socket's folder away: its parent is ours or root's,
// and writable by nobody else (our own group aside, as a umask of 002 leaves
// ~/.local/state) unless sticky.
bool others_may_swap(const struct stat& st) {
  bool sticky = st.st_mode & S_ISVTX;
  bool foreign_group_write = (st.st_mode & S_IWGRP) && st.st_gid != ::getegid();
  bool others_write = (st.st_mode & S_IWOTH) || foreign_group_write;
  return !sticky && ((st.st_uid != ::geteuid() && st.st_uid != 0) || others_write);
}

std::error_code last_error() { return {errno, std::system_category()}; }

bool write_all(int fd, std::string_view data, std::chrono::milliseconds limit) {
  // The limit is on silence, as a socket's send time-out is: a payload of
  // megabytes read slowly by a busy peer still arrives whole.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      deadline = std::chrono::steady_clock::now() + limit;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    // A non-blocking socket whose peer reads slowly: wait, within the limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool peer_is_self(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  if (p.empty() || p.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

std::error_code prepare_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  struct stat st {};
  if (auto parent = folder.parent_path(); !parent.empty() && parent != folder && ::stat(parent.c_str(), &st) == 0)
    if (others_may_swap(st)) return std::make_error_code(std::errc::permission_denied);
  std::vector<std::filesystem::path> missing;
  for (auto p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  if (::stat(folder.c_str(), &st) != 0) return last_error();
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if (others_may_replace(st)) return std::make_error_code(std::errc::permission_denied);
  return {};
}

void remove_stale_socket(const std::filesystem::path& path, const sockaddr_un& addr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return;
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return;
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 || errno == EAGAIN) return;
  ::unlink(path.c_str());
}

std::string refusal_line(std::string_view reason) {
  json::Value v = json::Value::object();
  v["refused"] = std::string(reason);
  return json::dump(v) + "\n";
}

std::optional<std::string> refusal_from_line(std::string_view line) {
  auto v = json::parse(line);
  if (!v || !v->is_object() || v->contains("decision")) return std::nullopt;
  const std::string* reason = json::string_member(*v, "refused");
  if (!reason) return std::nullopt;
  return *reason;
}

}  // namespace vesh::bus::io
