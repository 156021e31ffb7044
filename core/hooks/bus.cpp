#include "core/hooks/bus.h"

#include "core/hooks/bus_io.h"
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

using io::last_error;

bool set_timeout(int fd, int option, std::chrono::microseconds t) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(t.count() / 1'000'000);
  tv.tv_usec = static_cast<suseconds_t>(t.count() % 1'000'000);
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// Connects without blocking for long when the server's backlog is full.
std::expected<UniqueFd, std::error_code> connect_to(const std::filesystem::path& path) {
  auto addr = io::address_of(path);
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
  if (!io::peer_is_self(fd.get())) return std::unexpected(std::make_error_code(std::errc::permission_denied));
  if (!set_timeout(fd.get(), SO_SNDTIMEO, write_timeout)) return std::unexpected(last_error());
  return fd;
}

// The first line the server sends within `limit` (none: only what is there
// already), up to a line feed or its close; at most a few kilobytes.
std::string line_within(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  char buf[1024];
  while (line.size() < 4096 && line.find('\n') == std::string::npos) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

// Fills `refusal` when the line is the server's refusal.
bool was_refused(std::string_view line, std::string* refusal) {
  auto reason = io::refusal_from_line(text::trim(line));
  if (!reason) return false;
  if (refusal) *refusal = std::move(*reason);
  return true;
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

Reply::Reply(UniqueFd writer, std::uint64_t request_id)
    : writer_(std::make_shared<const UniqueFd>(std::move(writer))), request_id_(request_id) {}

Reply::Reply(std::shared_ptr<const UniqueFd> connection, std::uint64_t request_id, std::function<void()> done)
    : writer_(std::move(connection)), done_(std::move(done)), request_id_(request_id) {}

Reply::~Reply() {
  // Unanswered: end the hook's wait now rather than at its time-out. The
  // server may still hold the connection, so closing alone sends nothing.
  if (writer_ && *writer_) ::shutdown(writer_->get(), SHUT_WR);
  writer_.reset();
  if (done_) done_();
}

bool Reply::send(const Decision& decision) {
  std::shared_ptr<const UniqueFd> writer;
  std::function<void()> done;
  {
    std::lock_guard lock(mutex_);
    writer.swap(writer_);
    if (writer) done.swap(done_);
  }
  bool ok = false;
  if (writer && *writer) {
    ok = io::write_all(writer->get(), decision.to_line() + "\n", write_timeout);
    ::shutdown(writer->get(), SHUT_WR);
  }
  writer.reset();
  if (done) done();  // only once the answer is out: the server may end the connection from here
  return ok;
}

// ---- client ----

// The server reads the line and closes, or answers with why it will not take
// it: the hook waits for either, within the write time-out, so that an event
// turned away is never lost in silence.
std::expected<void, std::error_code> send_event(const std::filesystem::path& path, const AgentEvent& event,
                                                std::string* refusal) {
  // The line is made before connecting: the server times out a connection
  // that stays silent, and encoding megabytes can take longer than that.
  const std::string sent = event.to_line() + "\n";
  auto fd = connect_to(path);
  if (!fd) return std::unexpected(fd.error());
  const bool written = io::write_all(fd->get(), sent, write_timeout);
  const auto error = last_error();
  if (written) ::shutdown(fd->get(), SHUT_WR);
  // A write that failed may have met the server shutting our connection: its
  // reason follows at once, before its close.
  auto line = line_within(fd->get(), write_timeout);
  if (was_refused(line, refusal)) return std::unexpected(std::make_error_code(std::errc::connection_refused));
  if (!written) return std::unexpected(error);
  return {};
}

std::optional<Decision> request_decision(const std::filesystem::path& path, AgentEvent event,
                                         std::chrono::milliseconds timeout, std::string* refusal) {
  event.extra.awaits_decision = true;
  const std::string sent = event.to_line() + "\n";  // before connecting, as in send_event
  auto fd = connect_to(path);
  if (!fd) return std::nullopt;
  if (!io::write_all(fd->get(), sent, write_timeout)) {
    was_refused(line_within(fd->get(), write_timeout), refusal);  // as in send_event
    return std::nullopt;
  }
  if (timeout <= std::chrono::milliseconds::zero()) return std::nullopt;
  if (!set_timeout(fd->get(), SO_RCVTIMEO, timeout)) return std::nullopt;
  jsonl::LineReader reader(std::move(*fd));
  auto line = reader.next();
  if (!line) return std::nullopt;
  if (was_refused(*line, refusal)) return std::nullopt;
  return Decision::from_line(text::trim(*line));
}

}  // namespace bus
}  // namespace vesh
