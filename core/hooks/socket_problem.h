// Why the event socket did not start, told so that the user can put it right.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace vesh::bus {

// Looks at `socket`, its folder and the folder above again, in the order the
// server's start checks them, and names the first that is wrong and what to
// do about it; else the path and `error`'s own text.
std::string describe_start_failure(const std::filesystem::path& socket, std::error_code error);

}  // namespace vesh::bus
