#include "core/hooks/bus.h"

#include "core/util/home.h"
#include "core/util/jsonl.h"
#include "core/util/text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vesh {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

// ---- decision line ----

std::string Decision::to_line() const {
  json::Value v = json::Value::object();
  switch (kind) {
    case Kind::Allow: v["decision"] = "allow"; break;
    case Kind::Ask: v["decision"] = "ask"; break;
    case Kind::Deny:
      v["decision"] = "deny";
      v["message"] = message;
      break;
  }
  return json::dump(v);
}

std::optional<Decision> Decision::from_line(std::string_view line) {
  std::vector<std::string> repeated;
  json::ParseOptions options;
  options.reject_duplicate = [&](std::string_view pointer, std::string_view key) {
    if (pointer.empty()) repeated.emplace_back(key);
    return false;
  };
  auto v = json::parse(line, options);
  if (!v || !v->is_object()) return std::nullopt;
  auto was_repeated = [&](std::string_view key) { return std::ranges::find(repeated, key) != repeated.end(); };
  if (was_repeated("decision")) return std::nullopt;
  const std::string* name = json::string_member(*v, "decision");
  if (!name) return std::nullopt;
  if (*name == "allow") return allow();
  if (*name == "ask") return ask();
  if (*name != "deny") return std::nullopt;
  if (was_repeated("message")) return std::nullopt;
  auto message = v->find("message");
  if (message == v->end()) return deny();
  if (!message->is_string()) return std::nullopt;
  return deny(message->get<std::string>());
}

namespace bus {

namespace {

// Writes all of `data`, never raising SIGPIPE.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool set_timeout(int fd, int option, std::chrono::microseconds t) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(t.count() / 1'000'000);
  tv.tv_usec = static_cast<suseconds_t>(t.count() % 1'000'000);
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// Only processes of this user may talk to us, or answer us.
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

// Connects without blocking for long when the server's backlog is full.
std::expected<UniqueFd, std::error_code> connect_to(const std::filesystem::path& path) {
  auto addr = address_of(path);
  if (!addr) return std::unexpected(std::make_error_code(std::errc::filename_too_long));
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return std::unexpected(last_error());
  auto deadline = std::chrono::steady_clock::now() + write_timeout;
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline) return std::unexpected(last_error());
    ::poll(nullptr, 0, 5);  // backlog full: the server is busy, try again shortly
  }
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
  if (!peer_is_self(fd.get())) return std::unexpected(std::make_error_code(std::errc::permission_denied));
  if (!set_timeout(fd.get(), SO_SNDTIMEO, write_timeout)) return std::unexpected(last_error());
  return fd;
}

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

// Creates the socket's folder private to the user, and refuses a folder that
// another user controls, or one inside such a folder (a runtime folder that is
// not ours): its owner could swap ours for theirs.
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

// Removes a socket file that nobody listens on; leaves any other file, and a
// live server's socket, in place (binding then fails).
void remove_stale_socket(const std::filesystem::path& path, const sockaddr_un& addr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return;
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return;
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 || errno == EAGAIN) return;
  ::unlink(path.c_str());
}

void serve_connection(UniqueFd conn, std::shared_ptr<BusHandler> handler,
                      std::shared_ptr<std::atomic<std::uint64_t>> counter) {
  // Not "veshagent-bus", which it would inherit: that name is the accepting thread's.
  pthread_setname_np(pthread_self(), "veshagent-conn");
  set_timeout(conn.get(), SO_RCVTIMEO, idle_timeout);
  UniqueFd writer(::fcntl(conn.get(), F_DUPFD_CLOEXEC, 0));
  if (!writer) return;
  jsonl::LineReader reader(std::move(conn));
  while (auto line = reader.next()) {
    auto event = AgentEvent::from_line(text::trim(*line));
    if (!event) continue;
    if (!event->extra.awaits_decision) {
      handler->event(std::move(*event));
      continue;
    }
    std::uint64_t id = counter->fetch_add(1);
    handler->approval(std::move(*event), std::make_shared<Reply>(std::move(writer), id));
    set_timeout(reader.fd(), SO_RCVTIMEO, std::chrono::microseconds(0));
    char sink[512];
    for (;;) {
      ssize_t n = ::read(reader.fd(), sink, sizeof sink);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    handler->approval_closed(id);
    return;
  }
}

}  // namespace

namespace {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// XDG folders must be absolute; anything else is ignored.
bool usable_xdg(const std::optional<std::string>& value) {
  return value && std::filesystem::path(*value).is_absolute();
}

bool is_private_folder_of_ours(const std::filesystem::path& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         !(st.st_mode & (S_IWGRP | S_IWOTH));
}

}  // namespace

std::filesystem::path socket_path_for(const SocketPlace& place) {
  if (place.socket_override) return *place.socket_override;
  std::filesystem::path folder;
  if (usable_xdg(place.runtime_dir))
    folder = *place.runtime_dir;
  else if (!place.user_runtime_dir.empty() && is_private_folder_of_ours(place.user_runtime_dir))
    folder = place.user_runtime_dir;
  else if (usable_xdg(place.state_home))
    folder = *place.state_home;
  else
    folder = place.home / ".local/state";
  return folder / "vesh-agent/events.sock";
}

SocketPlace current_socket_place() {
  return {env_value("VESHAGENT_SOCKET"), env_value("XDG_RUNTIME_DIR"), env_value("XDG_STATE_HOME"), home_folder(),
          std::filesystem::path("/run/user") / std::to_string(::geteuid())};
}

std::filesystem::path default_socket_path() { return socket_path_for(current_socket_place()); }

// ---- Reply ----

Reply::Reply(UniqueFd writer, std::uint64_t request_id) : writer_(std::move(writer)), request_id_(request_id) {}

Reply::~Reply() {
  // Unanswered: end the hook's wait now rather than at its time-out. The
  // connection thread still holds the socket, so closing alone sends nothing.
  if (writer_ && *writer_) ::shutdown(writer_->get(), SHUT_WR);
}

bool Reply::send(const Decision& decision) {
  std::optional<UniqueFd> writer;
  {
    std::lock_guard lock(mutex_);
    writer.swap(writer_);
  }
  if (!writer || !*writer) return false;
  bool ok = write_all(writer->get(), decision.to_line() + "\n");
  ::shutdown(writer->get(), SHUT_WR);
  return ok;
}

// ---- EventServer ----

struct EventServer::Shared {
  std::atomic<bool> stop{false};
  UniqueFd listener;
  dev_t dev = 0;
  ino_t ino = 0;
};

EventServer::EventServer(std::filesystem::path path, std::shared_ptr<Shared> shared, std::thread thread)
    : path_(std::move(path)), shared_(std::move(shared)), thread_(std::move(thread)) {}

EventServer& EventServer::operator=(EventServer&& other) noexcept {
  if (this != &other) {
    stop();
    path_ = std::move(other.path_);
    shared_ = std::move(other.shared_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

EventServer::~EventServer() { stop(); }

void EventServer::stop() {
  if (!shared_) return;
  shared_->stop.store(true);
  // Wakes the accepting thread whatever happened to the socket file since.
  ::shutdown(shared_->listener.get(), SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == shared_->dev && st.st_ino == shared_->ino)
    ::unlink(path_.c_str());
  shared_.reset();
}

std::expected<EventServer, std::error_code> EventServer::start_with(const std::filesystem::path& path,
                                                                    std::shared_ptr<BusHandler> handler) {
  auto addr = address_of(path);
  if (!addr) return std::unexpected(std::make_error_code(std::errc::filename_too_long));
  if (auto ec = prepare_folder(path.parent_path())) return std::unexpected(ec);
  remove_stale_socket(path, *addr);

  auto shared = std::make_shared<Shared>();
  shared->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int fd = shared->listener.get();
  if (fd < 0) return std::unexpected(last_error());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) return std::unexpected(last_error());
  // Private before anyone can connect: connects fail until listen.
  struct stat st {};
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0) {
    auto ec = last_error();
    ::unlink(path.c_str());
    return std::unexpected(ec);
  }
  shared->dev = st.st_dev;
  shared->ino = st.st_ino;
  if (::listen(fd, SOMAXCONN) != 0) {
    auto ec = last_error();
    ::unlink(path.c_str());
    return std::unexpected(ec);
  }

  auto counter = std::make_shared<std::atomic<std::uint64_t>>(1);
  auto accept_loop = [shared, handler = std::move(handler), counter] {
    for (;;) {
      UniqueFd conn(::accept4(shared->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (shared->stop.load(std::memory_order_acquire)) return;
      if (!conn) {
        // Out of descriptors or similar: back off instead of spinning.
        ::poll(nullptr, 0, errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS ? 100 : 10);
        continue;
      }
      if (!peer_is_self(conn.get())) continue;
      try {
        std::thread(serve_connection, std::move(conn), handler, counter).detach();
      } catch (const std::system_error&) {
        // The connection closes with `conn`; accepting goes on.
      }
    }
  };
  try {
    std::thread thread(std::move(accept_loop));
    pthread_setname_np(thread.native_handle(), "veshagent-bus");
    return EventServer(path, std::move(shared), std::move(thread));
  } catch (const std::system_error& e) {
    ::unlink(path.c_str());
    return std::unexpected(e.code());
  }
}

// ---- client ----

std::expected<void, std::error_code> send_event(const std::filesystem::path& path, const AgentEvent& event) {
  auto fd = connect_to(path);
  if (!fd) return std::unexpected(fd.error());
  if (!write_all(fd->get(), event.to_line() + "\n")) return std::unexpected(last_error());
  return {};
}

std::optional<Decision> request_decision(const std::filesystem::path& path, AgentEvent event,
                                         std::chrono::milliseconds timeout) {
  event.extra.awaits_decision = true;
  auto fd = connect_to(path);
  if (!fd) return std::nullopt;
  std::string sent = event.to_line();
  sent += '\n';
  if (!write_all(fd->get(), sent)) return std::nullopt;
  if (timeout <= std::chrono::milliseconds::zero()) return std::nullopt;
  if (!set_timeout(fd->get(), SO_RCVTIMEO, timeout)) return std::nullopt;
  jsonl::LineReader reader(std::move(*fd));
  auto line = reader.next();
  if (!line) return std::nullopt;
  return Decision::from_line(text::trim(*line));
}

}  // namespace bus
}  // namespace vesh
