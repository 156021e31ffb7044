// Free ports on 127.0.0.1 for a test's own servers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>

namespace vesh::testing {

// A 127.0.0.1 port with nothing listening on it (the system's choice, released at once).
inline std::uint16_t unused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A 127.0.0.1 port with nothing listening on it now, within [low, high),
// picked at random so that tests running side by side rarely meet; 0 if none.
inline std::uint16_t unused_port_in(std::uint16_t low, std::uint16_t high) {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> pick(low, high - 1);
  for (int round = 0; round < 1000; ++round) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(pick(random)));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return ntohs(addr.sin_port);
  }
  return 0;
}

}  // namespace vesh::testing
