// The user's home folder as every part of the engine sees it.
#pragma once

#include <filesystem>

namespace vesh {

// HOME taken as it is (empty and relative values too), or "/tmp" when unset.
std::filesystem::path home_folder();

}  // namespace vesh
