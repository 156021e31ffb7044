// The event socket between the hook program and the application: a Unix
// stream socket carrying one agent event per line, and a decision line back
// for a permission request.
#pragma once

#include "core/events/event.h"
#include "core/util/fd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace vesh {

struct Decision {
  enum class Kind { Allow, Deny, Ask };
  Kind kind = Kind::Ask;
  std::string message;  // deny only; empty lets the hook use its own text

  static Decision allow() { return {Kind::Allow, {}}; }
  static Decision deny(std::string message = {}) { return {Kind::Deny, std::move(message)}; }
  static Decision ask() { return {Kind::Ask, {}}; }

  std::string to_line() const;  // without the line feed
  static std::optional<Decision> from_line(std::string_view line);

  bool operator==(const Decision&) const = default;
};

namespace bus {

// What decides where the socket lives. Unset variables are empty optionals.
struct SocketPlace {
  std::optional<std::string> socket_override;  // VESHAGENT_SOCKET, taken as it is
  std::optional<std::string> runtime_dir;      // XDG_RUNTIME_DIR
  std::optional<std::string> state_home;       // XDG_STATE_HOME
  std::filesystem::path home;                  // HOME, or /tmp
  std::filesystem::path user_runtime_dir;      // /run/user/<uid>
};

// The override when set; else events.sock in "vesh-agent" under the runtime
// folder: $XDG_RUNTIME_DIR, or /run/user/<uid> when it is a folder of ours
// that nobody else writes to; else under $XDG_STATE_HOME (~/.local/state).
// Relative or empty XDG values count as unset.
std::filesystem::path socket_path_for(const SocketPlace& place);
SocketPlace current_socket_place();           // from this process's environment
std::filesystem::path default_socket_path();  // socket_path_for(current_socket_place()): the hook's and the app's

// The open connection of one hook waiting for a decision. Releasing it
// unanswered ends the hook's wait at once. Answerable from any thread at any
// time; an answer after the hook has gone writes nothing.
class Reply {
 public:
  Reply(UniqueFd writer, std::uint64_t request_id);
  // Shares the server's connection, which stays open while the reply lives.
  // `done` runs once, on the thread that answers or releases the reply, after
  // the answer was written or the hook's wait ended unanswered: from then on
  // the server may end the connection.
  Reply(std::shared_ptr<const UniqueFd> connection, std::uint64_t request_id, std::function<void()> done = {});
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // Only the first call writes; false when already answered or the hook has gone.
  bool send(const Decision& decision);
  std::uint64_t request_id() const { return request_id_; }

 private:
  std::mutex mutex_;
  std::shared_ptr<const UniqueFd> writer_;  // until the first send
  std::function<void()> done_;              // until the first send, or the release
  const std::uint64_t request_id_;
};

// Receives what arrives, on the server's handler thread: one call at a time,
// in the order the connections delivered it, a line of each connection in
// turn while several have lines waiting. A call that takes long delays the
// calls after it, never the reading of connections.
class BusHandler {
 public:
  virtual ~BusHandler() = default;
  virtual void event(AgentEvent event) = 0;
  virtual void approval(AgentEvent event, std::shared_ptr<Reply> reply) = 0;
  virtual void approval_closed(std::uint64_t request_id) = 0;
  // A burst of socket work has ended and what it held was let go (large
  // lines, floods of lines or connections): a moment to give memory back.
  virtual void released() {}
};

inline constexpr std::chrono::milliseconds write_timeout{500};
inline constexpr std::chrono::seconds idle_timeout{2};

// What the server holds at most, and for how long. A connection beyond either
// bound is turned away at once, with a reason line that the client reports,
// unless room can be made without losing an event (bus_room.h says whom a
// full server lets go, serving::Phase what ends a connection). Each line
// waiting for the handler counts `kLineCost` bytes besides its own; an empty
// line carries no event and costs nothing.
// What a line waiting for the handler costs beyond its bytes: its place in
// the queue and its string's allocation.
inline constexpr std::size_t kLineCost = 96;

struct Limits {
  std::size_t connections = 0;                          // open at once; 0: from the descriptor limit
  std::size_t buffered_bytes = std::size_t{256} << 20;  // read but not yet handled, all connections together
  // A connection that sends nothing for this long ends, unless what it sent
  // waits for the handler or its request for a decision.
  std::chrono::milliseconds silence = idle_timeout;
  // A line arrives whole within `line_time` from its first byte, plus a
  // second for each `line_pace` bytes of it that came. A hook writes its line
  // in one go and gives up after half a second without progress, so an
  // honest line comes as fast as we read it; this leaves a slow machine room
  // (the largest line taken, 256 MB, has over four minutes, and one arriving
  // at a megabyte a second is never cut) while a line that trickles a byte a
  // second ends after about 10 s.
  std::chrono::milliseconds line_time{10'000};
  std::size_t line_pace = std::size_t{1} << 20;
};

// The connections bound that Limits{} means: a quarter of the process's
// descriptor limit, between 64 and 1024.
std::size_t default_connection_limit();

// One thread reads every connection (epoll), another calls the handler; a
// request waiting for its decision holds its connection, not a thread.
class EventServer {
 public:
  static std::expected<EventServer, std::error_code> start_with(const std::filesystem::path& path,
                                                                std::shared_ptr<BusHandler> handler,
                                                                Limits limits = {});
  EventServer(EventServer&& other) noexcept = default;
  EventServer& operator=(EventServer&& other) noexcept;
  // Stops at once: no socket file, no thread left; events not yet handled are
  // dropped. Replies already handed out stay answerable.
  ~EventServer();

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Shared;
  EventServer(std::filesystem::path path, std::shared_ptr<Shared> shared, std::thread loop, std::thread handler);
  void stop();

  std::filesystem::path path_;
  std::shared_ptr<Shared> shared_;
  std::thread loop_;
  std::thread handler_;
};

// Both fill `refusal`, when given, with the application's reason when it
// turned the connection away (send_event then fails with connection_refused).
std::expected<void, std::error_code> send_event(const std::filesystem::path& path, const AgentEvent& event,
                                                std::string* refusal = nullptr);
std::optional<Decision> request_decision(const std::filesystem::path& path, AgentEvent event,
                                         std::chrono::milliseconds timeout, std::string* refusal = nullptr);

}  // namespace bus
}  // namespace vesh
