// Strings joined by appending only. At -O3 GCC 12 warns falsely about
// std::string's operator+ once it inlines the copy to the front of a
// temporary (-Wstringop-overflow, -Warray-bounds); appending keeps a Release
// build of the tests quiet.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vesh::testing {

inline std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

}  // namespace vesh::testing
