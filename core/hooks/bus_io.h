// Socket helpers shared by the event socket's client and server.
#pragma once

#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vesh::bus::io {

std::error_code last_error();

// Writes all of `data`, giving up once the peer has taken nothing for
// `limit`; never raises SIGPIPE; works on blocking and non-blocking sockets
// alike.
bool write_all(int fd, std::string_view data, std::chrono::milliseconds limit);

// Only processes of this user may talk to us, or answer us.
bool peer_is_self(int fd);

std::optional<sockaddr_un> address_of(const std::filesystem::path& path);

// What prepare_folder refuses: a socket folder whose entries others may
// replace, and a folder above it in which others may swap it for theirs.
bool others_may_replace(const struct stat& folder);
bool others_may_swap(const struct stat& parent);

// Creates the socket's folder private to the user; refuses one that another
// user controls, or one inside such a folder.
std::error_code prepare_folder(const std::filesystem::path& folder);

// Removes a socket file that nobody listens on; leaves anything else.
void remove_stale_socket(const std::filesystem::path& path, const sockaddr_un& addr);

// The line the server writes before closing a connection it will not take,
// and its reading: the reason, or none for any other line.
std::string refusal_line(std::string_view reason);
std::optional<std::string> refusal_from_line(std::string_view line);

}  // namespace vesh::bus::io
