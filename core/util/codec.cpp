/*
 * Converts bytes to and from Base64, hashes with SHA-256 and fills buffers from the kernel's
 * random source. The standard alphabet pads with '='; the URL alphabet writes no padding. Decoding
 * looks characters up in a reverse table that is built once per alphabet. SHA-256 calls libcrypto
 * through functions bound at first use. The outcome of that load, success or error, is kept for
 * the life of the process, so a failed load is never retried.
 */
#include "core/util/codec.h"

#include "core/util/shared_library.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace vesh::codec {

namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string_view alphabet_of(Base64 a) { return a == Base64::Standard ? kStandard : kUrl; }

// Value of each character in the alphabet, or -1.
std::array<std::int8_t, 256> reverse_table(std::string_view alphabet) {
  // Every byte starts at -1, so any character outside the alphabet, '=' included, is rejected when
  // decoding.
  std::array<std::int8_t, 256> t;
  t.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}

// Only the digest needs libcrypto, and only at sign-in: it is opened then
// rather than at every start.
struct Crypto {
  decltype(&::EVP_Digest) digest;
  decltype(&::EVP_sha256) sha256;
};

std::expected<Crypto, std::string> load_crypto() {
  auto lib = SharedLibrary::open("libcrypto.so.3");
  if (!lib) return std::unexpected(lib.error());
  Crypto c{};
  if (auto ok = lib->bind("EVP_Digest", c.digest, "EVP_sha256", c.sha256); !ok) return std::unexpected(ok.error());
  // Never closed: the library keeps per-thread state and exit handlers.
  lib->keep_loaded();
  return c;
}

const std::expected<Crypto, std::string>& crypto() {
  // Initialised once, by the first caller. Every later caller gets the same loaded functions or
  // the same error.
  static const std::expected<Crypto, std::string> loaded = load_crypto();
  return loaded;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64 alphabet) {
  const std::string_view a = alphabet_of(alphabet);
  const bool pad = alphabet == Base64::Standard;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += a[(n >> 18) & 63];
    out += a[(n >> 12) & 63];
    out += a[(n >> 6) & 63];
    out += a[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out += a[(n >> 18) & 63];
    out += a[(n >> 12) & 63];
    // One leftover byte fills two characters (8 bits plus 4 zero bits) and, when padded, two '='.
    // Two leftover bytes fill three characters and one '='.
    if (pad) out += "==";
  } else if (rest == 2) {
    std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += a[(n >> 18) & 63];
    out += a[(n >> 12) & 63];
    out += a[(n >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

std::string base64_encode(std::string_view bytes, Base64 alphabet) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), alphabet);
}

std::optional<Bytes> base64_decode(std::string_view text, Base64 alphabet) {
  static const auto standard = reverse_table(kStandard);
  static const auto url = reverse_table(kUrl);
  const auto& table = alphabet == Base64::Standard ? standard : url;

  std::size_t data = text.size();
  if (alphabet == Base64::Standard) {
    // Padded text must come in whole groups of four. The one or two trailing '=' are then left out
    // of the characters decoded.
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.ends_with("==")) data -= 2;
    else if (text.ends_with("=")) data -= 1;
  }
  // Without padding a lone character in the last group cannot hold a byte.
  if (data % 4 == 1) return std::nullopt;

  Bytes out;
  out.reserve(data / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  // Each character adds 6 bits, and a byte is taken once 8 are held. Older bits shift out of acc
  // unused, since only its low bits are ever read.
  for (std::size_t i = 0; i < data; ++i) {
    std::int8_t v = table[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // The bits left over must be zero, or two texts would decode alike.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::expected<Sha256, std::string> sha256(std::string_view bytes) {
  const auto& api = crypto();
  if (!api) return std::unexpected("SHA-256 is not available: libcrypto could not be loaded: " + api.error());
  Sha256 digest{};
  unsigned int size = 0;
  // EVP_Digest reports success as 1. The written size is checked too, so only a digest that fills
  // Sha256 exactly is returned.
  if (api->digest(bytes.data(), bytes.size(), digest.data(), &size, api->sha256(), nullptr) != 1 ||
      size != digest.size())
    return std::unexpected(std::string("SHA-256 is not available"));
  return digest;
}

std::expected<Bytes, std::string> secure_random(std::size_t n) {
  Bytes out(n);
  std::size_t done = 0;
  while (done < n) {
    // getrandom may fill less than was asked, so the loop goes on from where it stopped. An
    // interruption by a signal is retried; any other error ends the call.
    ssize_t got = ::getrandom(out.data() + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("no secure random bytes: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return out;
}

}  // namespace vesh::codec
