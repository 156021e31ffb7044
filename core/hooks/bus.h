// The event socket between the hook program and the application: a Unix
// stream socket carrying one agent event per line, and a decision line back
// for a permission request.
#pragma once

#include "core/events/event.h"
#include "core/util/fd.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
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
// unanswered ends the hook's wait at once.
class Reply {
 public:
  Reply(UniqueFd writer, std::uint64_t request_id);
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // Only the first call writes; false when already answered or the hook has gone.
  bool send(const Decision& decision);
  std::uint64_t request_id() const { return request_id_; }

 private:
  std::mutex mutex_;
  std::optional<UniqueFd> writer_;
  const std::uint64_t request_id_;
};

// Receives what arrives, on the connection threads, several at once.
class BusHandler {
 public:
  virtual ~BusHandler() = default;
  virtual void event(AgentEvent event) = 0;
  virtual void approval(AgentEvent event, std::shared_ptr<Reply> reply) = 0;
  virtual void approval_closed(std::uint64_t request_id) = 0;
};

class EventServer {
 public:
  static std::expected<EventServer, std::error_code> start_with(const std::filesystem::path& path,
                                                                std::shared_ptr<BusHandler> handler);
  EventServer(EventServer&& other) noexcept = default;
  EventServer& operator=(EventServer&& other) noexcept;
  ~EventServer();  // stops: no socket file, no accepting thread left

  const std::filesystem::path& path() const { return path_; }

 private:
  struct Shared;
  EventServer(std::filesystem::path path, std::shared_ptr<Shared> shared, std::thread thread);
  void stop();

  std::filesystem::path path_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

inline constexpr std::chrono::milliseconds write_timeout{500};
inline constexpr std::chrono::seconds idle_timeout{2};

std::expected<void, std::error_code> send_event(const std::filesystem::path& path, const AgentEvent& event);
std::optional<Decision> request_decision(const std::filesystem::path& path, AgentEvent event,
                                         std::chrono::milliseconds timeout);

}  // namespace bus
}  // namespace vesh
