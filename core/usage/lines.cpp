// JSON-lines reading for the usage readers: the shared line reader, each line
// parsed with simdjson.
#include "core/util/text.h"
#include "core/usage/detail.h"

#include <unistd.h>

#include <cerrno>

namespace vesh::usage {

namespace detail {

// The line reader leaves UTF-8 to this: simdjson checks every line it parses,
// so only a line it refuses needs a check of its own.
JsonLines::Parsed JsonLines::parse(std::string_view line, simdjson::dom::element& root) {
  auto error = parser_.parse(line.data(), line.size()).get(root);
  if (!error) return Parsed::json;
  if (!text::valid_utf8(line)) return Parsed::not_utf8;
  // simdjson refuses integers beyond 64 bits that JSON itself allows; such a
  // line is still JSON, with that number read as a float.
  if (error != simdjson::NUMBER_ERROR) return Parsed::not_json;
  auto value = json::parse(line);
  if (!value) return Parsed::not_json;
  reparsed_ = json::dump(*value);
  return parser_.parse(reparsed_).get(root) ? Parsed::not_json : Parsed::json;
}

void JsonLines::keep_tail(LinesRead& r, std::string_view line, std::uint64_t taken) {
  const std::string_view end = taken - line.size() == 2 ? "\r\n" : "\n";
  const std::size_t n = line.size() + end.size();
  if (n >= kTailBytes) {
    r.tail.assign(line.substr(n - kTailBytes));
  } else {
    r.tail.append(line);
    if (r.tail.size() + end.size() > kTailBytes) r.tail.erase(0, r.tail.size() + end.size() - kTailBytes);
  }
  r.tail.append(end);
}

bool JsonLines::go_on(jsonl::LineReader& reader, const struct stat& st, const ReadMark& mark) {
  if (st.st_dev != mark.dev || st.st_ino != mark.ino) return false;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) < mark.offset || mark.tail.size() > mark.offset)
    return false;
  std::string bytes(mark.tail.size(), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::pread(reader.fd(), bytes.data() + got, bytes.size() - got,
                        static_cast<off_t>(mark.offset - mark.tail.size() + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return bytes == mark.tail && reader.seek(mark.offset);
}

KeySet::KeySet(std::size_t expected) {
  if (expected == 0) return;
  std::size_t cap = 16;
  while (cap * 3 < expected * 4) cap *= 2;
  slots_.resize(cap);
}

void KeySet::grow() {
  std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.lo == 0 && s.hi == 0) continue;
    std::size_t i = s.lo & mask;
    while (slots_[i].lo != 0 || slots_[i].hi != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

bool KeySet::insert(const ResponseKey& k) {
  if ((size_ + 1) * 4 > slots_.size() * 3) grow();
  // (0, 0) marks a free slot.
  const Slot key{k.lo, k.lo == 0 && k.hi == 0 ? 1 : k.hi};
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key.lo & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.lo == key.lo && s.hi == key.hi) return false;
    if (s.lo == 0 && s.hi == 0) {
      s = key;
      ++size_;
      return true;
    }
  }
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
  auto reader = jsonl::LineReader::open(path, detail::kReadBuffer, jsonl::Utf8Check::off);
  if (!reader) return out;
  detail::JsonLines lines;
  lines.each(*reader, [&](simdjson::dom::element root, bool) {
    // Same decision as the readers make; the value itself is rebuilt for callers.
    if (auto value = json::parse(simdjson::minify(root))) out.push_back(std::move(*value));
  });
  return out;
}

}  // namespace vesh::usage
