// The facade's free functions: reports and actions that need no engine state.
// The blocking ones (usage, servers, transcripts) belong off the UI thread.
#pragma once

#include "engine/records.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vesh {

VeshUsageReport usage_report(std::int32_t utc_offset_seconds, std::uint64_t claude_five_hour_limit,
                             std::uint64_t claude_weekly_limit);
std::vector<VeshChatItem> chat_transcript(const std::string& path, AgentKind agent);
std::vector<VeshTodo> transcript_todos(const std::string& path);
std::vector<VeshDevServer> dev_servers();
bool stop_dev_server(std::uint32_t pid);

std::expected<std::string, VeshError> install_hooks(AgentKind agent, const std::string& hook_binary);
std::expected<bool, VeshError> uninstall_hooks(AgentKind agent);
bool hooks_installed(AgentKind agent);
bool hooks_need_upgrade(AgentKind agent);
std::optional<std::string> installed_hook_command(AgentKind agent);
// The program that command runs, or none.
std::optional<std::string> installed_hook_program(AgentKind agent);
std::string agent_config_path(AgentKind agent);

// The rule "Always allow" saves; none when no rule allows just this request,
// which is then allowed once only. `paths` are every file of a patch.
std::optional<VeshAllowRule> suggest_allow_rule(const std::string& tool, const std::string& subject,
                                                const std::string& cwd, const std::vector<std::string>& paths = {});

}  // namespace vesh
