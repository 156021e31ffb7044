/*
 * Exposes core reports, process listings and the hook installer to the application as free
 * functions that keep no engine state. Each installer call finds the home folder itself, so every
 * call reads the current home and nothing is cached between calls. Core results are converted into
 * the facade's types. Installer failures become Io errors carrying only the installer's message,
 * and file paths are returned as text.
 */
#include "engine/functions.h"

#include "core/util/home.h"
#include "core/hooks/installer.h"
#include "core/session/rules.h"
#include "core/insight/servers.h"
#include "core/util/text.h"
#include "core/insight/transcript.h"
#include "core/usage/usage.h"

#include <cstdlib>

namespace vesh {

// The limits and the UTC offset pass straight into the scan options, and the current time is read
// once here, so every figure in one report is measured against the same instant.
VeshUsageReport usage_report(std::int32_t utc_offset_seconds, std::uint64_t claude_five_hour_limit,
                             std::uint64_t claude_weekly_limit) {
  usage::ScanOptions options;
  options.now_ms = usage::now_ms();
  options.five_hour_limit = claude_five_hour_limit;
  options.weekly_limit = claude_weekly_limit;
  options.utc_offset_secs = utc_offset_seconds;
  return usage::scan(home_folder(), options);
}

std::vector<VeshChatItem> chat_transcript(const std::string& path, AgentKind agent) {
  return transcript::chat(path, agent);
}

std::vector<VeshTodo> transcript_todos(const std::string& path) { return transcript::todos(path); }

std::vector<VeshDevServer> dev_servers() { return servers::list(); }

bool stop_dev_server(std::uint32_t pid) { return servers::stop(pid); }

// On success the caller gets the path of the config file that was written, converted with lossy
// UTF-8 so that odd bytes cannot fail the call.
std::expected<std::string, VeshError> install_hooks(AgentKind agent, const std::string& hook_binary) {
  auto path = installer::install(agent, home_folder(), hook_binary);
  if (!path) return std::unexpected(VeshError::io(path.error().message));
  return text::lossy_utf8(path->native());
}

// The installer's own boolean passes through unchanged, and only its error is mapped, to an Io
// error.
std::expected<bool, VeshError> uninstall_hooks(AgentKind agent) {
  auto removed = installer::uninstall(agent, home_folder());
  if (!removed) return std::unexpected(VeshError::io(removed.error().message));
  return *removed;
}

bool hooks_installed(AgentKind agent) { return installer::is_installed(agent, home_folder()); }

bool hooks_need_upgrade(AgentKind agent) { return installer::needs_upgrade(agent, home_folder()); }

std::optional<std::string> installed_hook_command(AgentKind agent) {
  return installer::installed_hook_command(agent, home_folder());
}

// Either step can give none: no installed command, or a command in which hook_program_of finds no
// program.
std::optional<std::string> installed_hook_program(AgentKind agent) {
  auto command = installer::installed_hook_command(agent, home_folder());
  auto program = command ? installer::hook_program_of(*command) : std::nullopt;
  if (!program) return std::nullopt;
  return program->native();
}

std::string agent_config_path(AgentKind agent) {
  return text::lossy_utf8(installer::config_path(agent, home_folder()).native());
}

std::optional<VeshAllowRule> suggest_allow_rule(const std::string& tool, const std::string& subject,
                                                const std::string& cwd, const std::vector<std::string>& paths) {
  return rules::suggest(tool, subject, cwd, paths);
}

}  // namespace vesh
