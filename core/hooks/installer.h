// Writes, checks and removes our hook entries in the coding agents' own
// configuration files. Every call reads the file afresh; nothing is kept.
#pragma once

#include "core/events/event.h"
#include "core/util/json.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vesh::installer {

struct Error {
  std::error_code kind;
  std::string message;
};

// home/.claude/settings.json or home/.codex/hooks.json.
std::filesystem::path config_path(Agent agent, const std::filesystem::path& home);

// Replaces every entry of ours with fresh ones for `hook_program`, each event
// keeping its place; returns the configuration file's path. Backs the user's
// file up once, before the first change: never a file that holds our hooks
// already, and a backup that holds them (an earlier release's) gives way to
// the user's file. Writes nothing when one of the agent's events holds
// something other than an array, and names those events in the error.
std::expected<std::filesystem::path, Error> install(Agent agent, const std::filesystem::path& home,
                                                    const std::filesystem::path& hook_program);
// Removes every entry of ours, under any event; true when there was one. A
// "hooks" object or event array goes when emptied of ours and the user's
// backup does not hold it; what the user had keeps its place, even empty, and
// a file left as the backup holds it gets the backup's bytes. A backup that
// holds our hooks is removed. A file that install created (it has no backup
// but such a one) and that is left empty is removed, with its folder when that
// is left empty. The user's backup is kept.
std::expected<bool, Error> uninstall(Agent agent, const std::filesystem::path& home);

// The checks read any failure as "no".
bool is_installed(Agent agent, const std::filesystem::path& home);
bool needs_upgrade(Agent agent, const std::filesystem::path& home);
std::optional<std::string> installed_hook_command(Agent agent, const std::filesystem::path& home);
// The hook program a command of ours runs; none for any other command.
std::optional<std::filesystem::path> hook_program_of(std::string_view command);

// Building blocks of the above.

// The file's object; a missing or blank file is an empty object.
std::expected<json::Value, Error> load(const std::filesystem::path& path);
// Pretty JSON written atomically; a symbolic link is kept and its target rewritten.
std::expected<void, Error> save(const std::filesystem::path& path, const json::Value& object);
std::filesystem::path backup_path(const std::filesystem::path& config);
// Drops our entries from the "hooks" object, and the groups they leave empty;
// an event whose array they leave empty goes too unless `keep` names it. An
// array that was empty already stays; other keys keep their places. True when
// an entry of ours was dropped.
bool strip_ours(json::Value& hooks, const std::function<bool(std::string_view event)>& keep = {});
// True when the entry's command runs our hook program (or the earlier release's).
bool is_ours(const json::Value& entry);
// True when "hooks"."Stop" holds an entry of ours.
bool installed_in(const json::Value& top);
// '<path>' <agent word>, the path single-quoted for a POSIX shell.
std::string hook_command(const std::filesystem::path& hook_program, Agent agent);

}  // namespace vesh::installer
