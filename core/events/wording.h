// Short texts about one tool call of an agent, for people.
#pragma once

#include "core/util/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace vesh::event {

// What the call acts on: its command, file, pattern, URL or query; "" when none.
std::string tool_subject(std::string_view tool, const json::Value* input);

// Every file an "apply_patch" call names, in order, without repeats.
std::vector<std::string> patched_files(const json::Value* input);

// What the call would do, worded to follow "needs approval to".
std::string approval_action(std::string_view tool, const json::Value* input);

}  // namespace vesh::event
