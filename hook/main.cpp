// veshagent-hook: run by the coding agents on their hook events. Relays each
// event to the application and prints the answer to a permission request.
// In hook mode it prints nothing else and always exits 0, so the agent never
// sees noise from it; only when the application turns the event away (it holds
// all it will) does a line on standard error say why.
#include "core/hooks/bus.h"
#include "core/events/event.h"
#include "core/util/home.h"
#include "core/hooks/installer.h"
#include "core/util/text.h"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vesh;

// A payload larger than this is no hook payload we can use.
constexpr std::size_t kMaxPayload = 128u << 20;

std::optional<Agent> agent_word(std::string_view word) {
  if (word == "claude-code" || word == "claude") return Agent::ClaudeCode;
  if (word == "codex") return Agent::Codex;
  return std::nullopt;
}

// A closed output loses the line, nothing else: the exit status tells what was done.
void print_line(const std::string& line) {
  std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

std::optional<std::string> read_stdin() {
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > kMaxPayload) return std::nullopt;
  }
}

// The application's own words, on one line.
void report_refusal(const std::string& reason) {
  std::string line = "veshagent-hook: Vesh Agent did not take this event: " + reason;
  std::ranges::replace_if(line, [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::optional<std::string> decision_output(const Decision& d) {
  if (d.kind == Decision::Kind::Ask) return std::nullopt;
  json::Value decision = json::Value::object();
  if (d.kind == Decision::Kind::Allow) {
    decision["behavior"] = "allow";
  } else {
    decision["behavior"] = "deny";
    decision["message"] = d.message.empty() ? std::string("Denied from Vesh Agent.") : d.message;
  }
  json::Value inner = json::Value::object();
  inner["hookEventName"] = "PermissionRequest";
  inner["decision"] = std::move(decision);
  json::Value out = json::Value::object();
  out["hookSpecificOutput"] = std::move(inner);
  return json::dump(out);
}

int hook_mode(const std::vector<std::string_view>& args) {
  bool dry_run = false;
  std::optional<Agent> agent;
  for (auto a : args) {
    if (a == "--dry-run") dry_run = true;
    else if (!agent) agent = agent_word(a);
  }
  if (!agent) return 0;

  auto input = read_stdin();
  if (!input || !text::valid_utf8(*input)) return 0;
  auto payload = json::parse(*input);
  if (!payload) return 0;
  auto event = AgentEvent::from_hook_payload(*agent, *payload);
  if (!event) return 0;

  if (dry_run) {
    print_line(event->to_line());
    return 0;
  }
  const auto socket = bus::default_socket_path();
  std::string refusal;
  if (!event->kind.get<EventKind::ApprovalNeeded>()) {
    if (!bus::send_event(socket, *event, &refusal) && !refusal.empty()) report_refusal(refusal);
    return 0;
  }
  // 10 s under the time-outs the installer gives the agents' permission hooks.
  auto wait = *agent == Agent::Codex ? std::chrono::seconds(115) : std::chrono::seconds(590);
  auto decision = bus::request_decision(socket, std::move(*event), wait, &refusal);
  if (!refusal.empty()) report_refusal(refusal);
  if (decision)
    if (auto line = decision_output(*decision)) print_line(*line);
  return 0;
}

std::optional<std::filesystem::path> own_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

int admin(std::string_view command, const std::vector<std::string_view>& args) {
  std::optional<Agent> agent = args.size() >= 2 ? agent_word(args[1]) : std::nullopt;
  if (!agent) {
    std::fprintf(stderr, "usage: veshagent-hook %.*s claude-code|codex\n", static_cast<int>(command.size()),
                 command.data());
    return 2;
  }
  const auto home = home_folder();
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return 1;
  };
  if (command == "install") {
    auto self = own_path();
    if (!self) return fail("cannot find the path of veshagent-hook");
    auto result = installer::install(*agent, home, *self);
    if (!result) return fail(result.error().message);
    print_line("installed hooks in " + result->string());
    return 0;
  }
  if (command == "uninstall") {
    auto result = installer::uninstall(*agent, home);
    if (!result) return fail(result.error().message);
    print_line(*result ? "removed Vesh Agent hooks" : "no Vesh Agent hooks found");
    return 0;
  }
  auto command_text = installer::installed_hook_command(*agent, home);
  print_line(command_text ? "installed: " + *command_text : std::string("not installed"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away must not kill us: an agent that stopped reading
  // gets status 0, and "install | head" after the file was written gets 0 too.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "install" || args[0] == "uninstall" || args[0] == "status"))
    return admin(args[0], args);
  // A run lives for one event: memory it frees is kept for its next use rather
  // than given back and faulted in again, which for a payload of megabytes
  // (read, parsed, written) costs more than the work itself.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // Hook mode always ends with status 0, whatever happens.
  try {
    return hook_mode(args);
  } catch (...) {
    return 0;
  }
}
