/*
 * Reads the home folder from the environment anew on every call, without caching.
 */
#include "core/util/home.h"

#include <cstdlib>

namespace vesh {

std::filesystem::path home_folder() {
  const char* home = std::getenv("HOME");
  return home ? std::filesystem::path(home) : std::filesystem::path("/tmp");
}

}  // namespace vesh
