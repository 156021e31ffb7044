// JSON-lines reading for the usage readers: the shared line reader, each line
// parsed with simdjson.
#include "core/util/text.h"
#include "core/usage/detail.h"

namespace vesh::usage {

namespace detail {

bool JsonLines::parse(std::string_view line, simdjson::dom::element& root) {
  auto error = parser_.parse(line.data(), line.size()).get(root);
  if (!error) return true;
  // simdjson refuses integers beyond 64 bits that JSON itself allows; such a
  // line is still JSON, with that number read as a float.
  if (error != simdjson::NUMBER_ERROR) return false;
  auto value = json::parse(line);
  if (!value) return false;
  reparsed_ = json::dump(*value);
  return !parser_.parse(reparsed_).get(root);
}

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

struct Hash2 {
  std::uint64_t a = kFnvOffset, b = 0x9e3779b97f4a7c15ULL;
  void byte(unsigned char c) {
    a = (a ^ c) * kFnvPrime;
    b = mix(b ^ (c + 0x100ULL * (b & 0xff)));
  }
  void text(std::string_view s) {
    std::uint64_t n = s.size();
    for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(n >> (8 * i)));
    for (char c : s) byte(static_cast<unsigned char>(c));
  }
};

}  // namespace

ResponseKey response_key(std::string_view message_id, std::string_view request_id) {
  Hash2 h;
  h.text(message_id);
  h.text(request_id);
  return {.lo = mix(h.a), .hi = h.b};
}

std::string file_stem(const std::filesystem::path& path) { return text::lossy_utf8(path.stem().native()); }

}  // namespace detail

std::vector<json::Value> lines(const std::filesystem::path& path) {
  std::vector<json::Value> out;
  detail::JsonLines reader;
  reader.each(path, [&](simdjson::dom::element root) {
    // Same decision as the readers make; the value itself is rebuilt for callers.
    if (auto value = json::parse(simdjson::minify(root))) out.push_back(std::move(*value));
  });
  return out;
}

}  // namespace vesh::usage
