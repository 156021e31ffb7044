// Keys that all share one value of libstdc++'s std::hash<std::string_view>,
// as a text made to stall a hash table keyed by it would hold them.
//
// That hash (_Hash_bytes: MurmurHash2-64 with a fixed, published seed) starts
// from seed ^ size * m, takes each 8-byte block b in as
//   state = (state ^ mix(b)) * m,  mix(b) = shift(b * m) * m,  shift(x) = x ^ (x >> 47),
// and ends with a function of the state alone. mix can be undone: m is odd,
// so it has an inverse modulo 2^64, and shift is its own inverse. So after
// any first block a, the second block mix⁻¹(state) brings the state to 0, and
// every such 16-byte key hashes alike. Keys whose second block has a byte of
// 0x80 or above are skipped (one in 256 is kept): each key is ASCII, and JSON
// text can hold it with its control characters escaped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vesh::testing {

inline std::vector<std::string> colliding_keys(std::size_t count) {
  constexpr std::uint64_t m = 0xc6a4a7935bd1e995ULL, seed = 0xc70f6907ULL;
  std::uint64_t m_inverse = m;  // Newton's steps, each doubling the bits that are right (3 to start)
  for (int i = 0; i < 5; ++i) m_inverse *= 2 - m * m_inverse;
  auto shift = [](std::uint64_t x) { return x ^ (x >> 47); };
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::uint64_t n = 0; keys.size() < count; ++n) {
    char key[16];
    for (int i = 0; i < 8; ++i) key[i] = static_cast<char>('a' + ((n >> 4 * i) & 15));  // n in letters a to p
    std::uint64_t a, b;
    std::memcpy(&a, key, 8);
    const std::uint64_t state = ((seed ^ (16 * m)) ^ (shift(a * m) * m)) * m;
    b = shift(state * m_inverse) * m_inverse;
    if (b & 0x8080808080808080ULL) continue;
    std::memcpy(key + 8, &b, 8);
    keys.emplace_back(key, sizeof key);
  }
  return keys;
}

// The JSON text of an object of these keys, each with the value 0.
inline std::string json_object_of(const std::vector<std::string>& keys) {
  std::string text = "{";
  for (const std::string& key : keys) {
    if (text.size() > 1) text += ',';
    text += '"';
    for (char c : key) {
      if (static_cast<unsigned char>(c) < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
        text += escape;
      } else {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
      }
    }
    text += "\":0";
  }
  text += '}';
  return text;
}

// As many ordinary keys of 16 bytes: "key-000000000000", "key-000000000001"...
inline std::vector<std::string> ordinary_keys(std::size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "key-%012zu", i);
    keys.emplace_back(key);
  }
  return keys;
}

}  // namespace vesh::testing
