// Byte codecs shared by the service client: strict Base64 in both alphabets,
// SHA-256, and bytes from the system's secure random source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesh::codec {

using Bytes = std::vector<std::uint8_t>;

enum class Base64 {
  Standard,     // "+" and "/", padded with "=" to a whole group of four
  UrlNoPadding  // "-" and "_", never padded
};

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64 alphabet);
std::string base64_encode(std::string_view bytes, Base64 alphabet);

// Accepts only the canonical encoding: no white space, no foreign characters,
// padding exactly as the alphabet demands and zero bits in the unused tail.
std::optional<Bytes> base64_decode(std::string_view text, Base64 alphabet);

using Sha256 = std::array<std::uint8_t, 32>;
// Fails only when the crypto library cannot provide the digest.
std::expected<Sha256, std::string> sha256(std::string_view bytes);

// `n` bytes from getrandom(2); its failure is an error, never a weaker source.
std::expected<Bytes, std::string> secure_random(std::size_t n);

}  // namespace vesh::codec
