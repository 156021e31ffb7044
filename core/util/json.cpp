#include "core/util/json.h"

#include "core/util/text.h"

#include <sodium.h>
#include <sys/auxv.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vesh::json {

namespace {

using Members = Value::object_t::Container;
constexpr std::size_t npos = std::string_view::npos;

// SipHash-2-4 under a secret drawn once per process: a hash that no text can
// steer, for the index of an object whose keys were chosen to collide.
std::uint64_t keyed_hash(std::string_view key) {
  using Secret = std::array<unsigned char, crypto_shorthash_siphash24_KEYBYTES>;
  static const Secret secret = [] {
    Secret s{};
    // Never waits: before the system's pool is ready, early in boot, the
    // random bytes the kernel hands each program at its start serve instead.
    if (::getrandom(s.data(), s.size(), GRND_NONBLOCK) != static_cast<ssize_t>(s.size())) {
      static_assert(crypto_shorthash_siphash24_KEYBYTES <= 16, "AT_RANDOM holds 16 bytes");
      if (const auto at = ::getauxval(AT_RANDOM)) std::memcpy(s.data(), reinterpret_cast<const void*>(at), s.size());
    }
    return s;
  }();
  // The function itself rather than crypto_shorthash, whose object file would
  // bring the whole library into the static hook.
  std::array<unsigned char, crypto_shorthash_siphash24_BYTES> out;
  static_assert(sizeof out == sizeof(std::uint64_t));
  crypto_shorthash_siphash24(out.data(), reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                             secret.data());
  std::uint64_t hash;
  std::memcpy(&hash, out.data(), sizeof hash);
  return hash;
}

// Positions of a large object's members by key, in one open-addressed table:
// no copy of a key, no allocation per member. Each slot holds the position
// and a piece of the key's hash, so that a probe seldom reads a member.
//
// It starts with std::hash, the fastest, whose seed is fixed and known: a text
// can bring keys that all share one slot, which made reading quadratic
// (80,000 such keys took 20 seconds). So a key that must pass more full slots
// than a table at most half full ever shows by chance has the index start
// again under the keyed hash, for good; until then no key costs more than
// that many probes.
class KeyIndex {
 public:
  bool empty() const { return slots_.empty(); }
  // Full slots looked at so far, finding and adding.
  std::size_t probes() const { return probes_; }

  std::size_t find(const Members& members, std::string_view key) const {
    if (slots_.empty()) return npos;
    const std::uint64_t hash = hash_of(key);
    for (std::size_t i = hash & mask(); slots_[i]; i = (i + 1) & mask()) {
      ++probes_;
      if ((slots_[i] >> kPositionBits) != tag(hash)) continue;
      std::size_t at = (slots_[i] & kPositionMask) - 1;
      if (members[at].first == key) return at;
    }
    return npos;
  }

  // Takes in the members from `from` on, whose keys are all new.
  void add(const Members& members, std::size_t from) {
    const std::size_t count = members.size();
    if (count * 2 > slots_.size()) {  // at most half full
      std::size_t size = 64;
      while (size < count * 2) size *= 2;
      slots_.assign(size, 0);
      from = 0;
    }
    for (std::size_t at = from; at < count;) {
      if (place(members[at].first, at)) {
        ++at;
      } else {
        keyed_ = true;
        std::ranges::fill(slots_, 0);
        at = 0;
      }
    }
  }

 private:
  // Positions take 40 bits: a trillion members would be terabytes of text.
  static constexpr int kPositionBits = 40;
  static constexpr std::uint64_t kPositionMask = (std::uint64_t(1) << kPositionBits) - 1;
  // Full slots a key may pass under std::hash. Ordinary keys, by the million,
  // pass fewer than 50.
  static constexpr std::size_t kLongestRun = 64;

  std::uint64_t hash_of(std::string_view key) const {
    return keyed_ ? keyed_hash(key) : std::hash<std::string_view>()(key);
  }
  static std::uint64_t tag(std::uint64_t hash) { return hash >> kPositionBits; }
  std::size_t mask() const { return slots_.size() - 1; }

  // False, placing nothing, when the key would pass too many full slots under std::hash.
  bool place(std::string_view key, std::size_t at) {
    const std::uint64_t hash = hash_of(key);
    std::size_t i = hash & mask(), run = 0;
    for (; slots_[i]; i = (i + 1) & mask()) ++run;
    probes_ += run;
    if (run > kLongestRun && !keyed_) return false;
    slots_[i] = (tag(hash) << kPositionBits) | (at + 1);
    return true;
  }

  std::vector<std::uint64_t> slots_;  // hash piece and member position + 1; 0 for none
  bool keyed_ = false;
  mutable std::size_t probes_ = 0;
};

// Reads JSON text straight into a Value, without recursion. Its own reader
// rather than the library's: that one copies each token as it goes and again,
// whole, into the message of an error, which for a number or string of a
// hundred megabytes cost seconds and gigabytes. Here a number is converted
// where it stands, a string is copied once, and an error quotes a few
// characters at most. What it takes, and the values it gives, are the
// library's: the same numbers as integers, unsigned or floating point, a
// number too large for a double refused, one too small for one read as zero.
class Reader {
 public:
  Reader(std::string_view text, const ParseOptions& options)
      : text_(text), options_(options), track_pointer_(bool(options.reject_duplicate)) {}

  std::expected<Value, std::string> run() {
    if (!read_all()) return std::unexpected(std::move(error_));
    return std::move(result_);
  }

  // The slots the indexes of the objects read so far looked at.
  std::size_t index_probes() const { return index_probes_; }

 private:
  // Objects from this many members on find repeated keys through an index.
  static constexpr std::size_t kIndexFrom = 16;
  // How much of a token an error quotes.
  static constexpr std::size_t kQuoted = 32;

  struct Frame {
    Value* value;
    bool object;
    std::string pending_key;
    std::size_t repeat_of = npos;  // the member a repeated key names
    KeyIndex index;                // for large objects only
    std::size_t pointer_size = 0;  // of pointer_ before this container's step
  };

  bool read_all() {
    skip_space();
    if (!begin_value()) return false;
    for (;;) {
      if (opened_) {
        opened_ = false;
        skip_space();
        Frame& f = stack_.back();
        if (peek() == (f.object ? '}' : ']')) {
          ++pos_;
          close();
        } else if ((f.object && !member_key()) || !begin_value()) {
          return false;
        }
        continue;
      }
      if (stack_.empty()) break;
      // A value is complete inside an open container.
      skip_space();
      Frame& f = stack_.back();
      char c = peek();
      if (c == ',') {
        ++pos_;
        skip_space();
        if ((f.object && !member_key()) || !begin_value()) return false;
      } else if (c == (f.object ? '}' : ']')) {
        ++pos_;
        close();
      } else {
        if (at_end()) return unexpected();
        return fail(f.object ? "expected ',' or '}'" : "expected ',' or ']'");
      }
    }
    skip_space();
    if (pos_ != text_.size()) return fail("text after the JSON value");
    return true;
  }

  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool at_end() const { return pos_ >= text_.size(); }

  void skip_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool fail(std::string_view what) { return fail_at(pos_, what); }

  // The message names the place as line and column (in bytes, from 1).
  bool fail_at(std::size_t at, std::string_view what) {
    if (!error_.empty()) return false;
    std::string_view before = text_.substr(0, std::min(at, text_.size()));
    std::size_t line_start = before.rfind('\n');
    line_start = line_start == npos ? 0 : line_start + 1;
    auto lines = std::count(before.begin(), before.end(), '\n');
    error_ = std::string(what) + " at line " + std::to_string(lines + 1) + ", column " +
             std::to_string(before.size() - line_start + 1);
    return false;
  }

  // A token for a message: at most kQuoted characters of it, and its length when cut.
  static std::string quoted(std::string_view token) {
    std::string_view head = text::first_scalars(token, kQuoted);
    std::string out = "\"";
    out += head;
    if (head.size() == token.size()) {
      out += "\"";
    } else {
      out += "...\" (";
      out += std::to_string(token.size());
      out += " bytes)";
    }
    return out;
  }

  bool unexpected() {
    if (at_end()) return fail("unexpected end of text");
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (c >= 0x20 && c < 0x7f) return fail(std::string("unexpected '") + char(c) + "'");
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", c);
    return fail(std::string("unexpected byte ") + hex);
  }

  // Reads a scalar into place, or opens a container.
  bool begin_value() {
    switch (peek()) {
      case '{': return open(true);
      case '[': return open(false);
      case '"': {
        std::string s;
        if (!read_string(s)) return false;
        return place(Value(std::move(s)));
      }
      case 't': return literal("true", Value(true));
      case 'f': return literal("false", Value(false));
      case 'n': return literal("null", Value(nullptr));
      default: break;
    }
    char c = peek();
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    return unexpected();
  }

  bool literal(std::string_view word, Value&& v) {
    if (text_.substr(pos_, word.size()) != word) return fail("invalid literal");
    pos_ += word.size();
    return place(std::move(v));
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  std::size_t skip_digits(std::size_t i) const {
    while (i < text_.size() && is_digit(text_[i])) ++i;
    return i;
  }

  bool number() {
    const std::size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    const std::size_t int_start = negative ? pos_ + 1 : pos_;
    std::size_t i = int_start;
    if (i >= text_.size() || !is_digit(text_[i])) return fail_at(i, "invalid number");
    i = text_[i] == '0' ? i + 1 : skip_digits(i);
    const std::size_t int_end = i;
    if (i < text_.size() && text_[i] == '.') {
      if (i + 1 >= text_.size() || !is_digit(text_[i + 1])) return fail_at(i + 1, "invalid number");
      i = skip_digits(i + 1);
    }
    const std::size_t exponent_at = i;
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (i >= text_.size() || !is_digit(text_[i])) return fail_at(i, "invalid number");
      i = skip_digits(i);
    }
    pos_ = i;
    std::string_view token = text_.substr(start, i - start);
    const char* first = token.data();
    const char* last = first + token.size();
    // No 64-bit integer has more than 20 digits.
    if (i == int_end && token.size() <= 21) {
      if (negative) {
        std::int64_t n;
        if (std::from_chars(first, last, n).ec == std::errc()) return place(Value(n));
      } else {
        std::uint64_t n;
        if (std::from_chars(first, last, n).ec == std::errc()) return place(Value(n));
      }
    }
    double d = 0;
    auto [end, ec] = std::from_chars(first, last, d);
    if (ec == std::errc::result_out_of_range) {
      if (too_large(int_start - start, int_end - start, exponent_at - start, token))
        return fail_at(start, "number out of range " + quoted(token));
      d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != last) {
      return fail_at(start, "invalid number " + quoted(token));
    }
    return place(Value(d));
  }

  // Whether a number out of a double's range is too large rather than too
  // small: whether, its exponent counted, its first significant digit stands
  // left of the decimal point. Given where its integer part starts and ends
  // and where its exponent starts (its end when it has none).
  static bool too_large(std::size_t int_start, std::size_t int_end, std::size_t exponent_at, std::string_view t) {
    std::int64_t magnitude = 0;  // the power of ten just above the first significant digit
    std::size_t first = t.find_first_not_of('0', int_start);
    if (first < int_end) {
      magnitude = static_cast<std::int64_t>(int_end - first);
    } else if (int_end < exponent_at) {  // a fraction: its leading zeros
      std::size_t nonzero = std::min(t.find_first_not_of('0', int_end + 1), exponent_at);
      magnitude = -static_cast<std::int64_t>(nonzero - (int_end + 1));
    }
    std::int64_t exponent = 0;
    if (exponent_at < t.size()) {
      bool minus = t[exponent_at + 1] == '-';
      for (std::size_t k = exponent_at + 1; k < t.size(); ++k) {
        if (!is_digit(t[k])) continue;
        // Stops growing far past any double's range, and far from overflowing.
        if (exponent < (std::int64_t(1) << 40)) exponent = exponent * 10 + (t[k] - '0');
      }
      if (minus) exponent = -exponent;
    }
    return magnitude + exponent > 0;
  }

  // Where the run of bytes a string takes as they are ends: at a quote, a
  // backslash, a control character or the end. Eight bytes at a time.
  std::size_t plain_end(std::size_t i) const {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto has_zero = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const char* p = text_.data();
    while (i + 8 <= text_.size()) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\')) | ((w - ones * 0x20) & ~w & highs)) break;
      i += 8;
    }
    while (i < text_.size()) {
      auto c = static_cast<unsigned char>(p[i]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i;
    }
    return i;
  }

  // The closing quote of a string whose body starts at `i`, or npos.
  std::size_t closing_quote(std::size_t i) const {
    for (;;) {
      i = text_.find_first_of("\"\\", i);
      if (i == npos || text_[i] == '"') return i;
      i += 2;
    }
  }

  // Checks the run of plain bytes up to `end` is UTF-8, the error set if not.
  bool plain_utf8(std::size_t end) {
    std::string_view run = text_.substr(pos_, end - pos_);
    if (text::valid_utf8(run)) return true;
    std::size_t bad = 0;
    for (std::size_t next = 0; bad < run.size(); bad = next)
      if (text::next_scalar(run, next) == static_cast<char32_t>(-1)) break;
    return fail_at(pos_ + bad, "invalid UTF-8 in string");
  }

  int hex4(std::size_t i) const {
    if (i + 4 > text_.size()) return -1;
    int code = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
      char c = text_[k];
      int digit = -1;
      if (is_digit(c)) digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return -1;
      code = code * 16 + digit;
    }
    return code;
  }

  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }

  // Reads the string at pos_ (its opening quote) into `out`.
  bool read_string(std::string& out) {
    const std::size_t quote = pos_++;
    for (bool first = true;; first = false) {
      const std::size_t end = plain_end(pos_);
      if (!plain_utf8(end)) return false;
      // A string refused is not copied first.
      if (end == text_.size()) return fail_at(quote, "unterminated string");
      const char stop = text_[end];
      if (stop != '"' && stop != '\\') return fail_at(end, "control character in string");
      // Without escapes it is copied once, at its size; escapes only shorten it.
      if (first && stop == '\\') {
        if (std::size_t close = closing_quote(end); close != npos) out.reserve(close - pos_);
      }
      out.append(text_.substr(pos_, end - pos_));
      pos_ = end;
      if (stop == '"') {
        ++pos_;
        return true;
      }
      if (!unescape(out)) return false;
    }
  }

  // One escape at pos_, its backslash.
  bool unescape(std::string& out) {
    const std::size_t at = pos_;
    char c = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    pos_ += 2;
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail_at(at, "invalid escape in string");
    }
    int code = hex4(pos_);
    if (code < 0) return fail_at(at, "invalid escape in string");
    pos_ += 4;
    if (code >= 0xDC00 && code <= 0xDFFF) return fail_at(at, "lone surrogate in string");
    if (code >= 0xD800 && code <= 0xDBFF) {
      int low = text_.substr(pos_, 2) == "\\u" ? hex4(pos_ + 2) : -1;
      if (low < 0xDC00 || low > 0xDFFF) return fail_at(at, "lone surrogate in string");
      pos_ += 6;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, static_cast<std::uint32_t>(code));
    return true;
  }

  // A member's key and its colon.
  bool member_key() {
    if (peek() != '"') return at_end() ? unexpected() : fail("expected a string as key");
    std::string k;
    if (!read_string(k)) return false;
    skip_space();
    if (peek() != ':') return at_end() ? unexpected() : fail("expected ':'");
    ++pos_;
    skip_space();
    return key(std::move(k));
  }

  bool key(std::string&& k) {
    Frame& f = stack_.back();
    auto& members = container(f);
    if (members.size() >= kIndexFrom && f.index.empty()) f.index.add(members, 0);
    f.repeat_of = npos;
    if (f.index.empty()) {
      for (std::size_t i = 0; i < members.size() && f.repeat_of == npos; ++i)
        if (members[i].first == k) f.repeat_of = i;
    } else {
      f.repeat_of = f.index.find(members, k);
    }
    if (f.repeat_of != npos && options_.reject_duplicate && options_.reject_duplicate(pointer_, k))
      return fail_message("repeated key " + quoted(k));
    f.pending_key = std::move(k);
    return true;
  }

  bool fail_message(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  static Members& container(Frame& f) { return static_cast<Members&>(f.value->get_ref<Value::object_t&>()); }

  // Places `v` in the open container, or as the result, and says where it
  // went; null past the bound on values.
  Value* put(Value&& v) {
    if (options_.max_values && ++values_ > options_.max_values) {
      fail("more than " + std::to_string(options_.max_values) + " values");
      return nullptr;
    }
    if (stack_.empty()) {
      result_ = std::move(v);
      return &result_;
    }
    Frame& f = stack_.back();
    if (!f.object) {
      f.value->push_back(std::move(v));
      return &f.value->back();
    }
    auto& members = container(f);
    if (f.repeat_of != npos) {
      Value& slot = members[f.repeat_of].second;
      slot = std::move(v);
      return &slot;
    }
    members.emplace_back(std::move(f.pending_key), std::move(v));
    if (!f.index.empty()) f.index.add(members, members.size() - 1);
    return &members.back().second;
  }

  bool place(Value&& v) { return put(std::move(v)) != nullptr; }

  bool open(bool object) {
    if (stack_.size() >= options_.max_depth)
      return fail_message("nesting deeper than " + std::to_string(options_.max_depth));
    std::size_t pointer_size = pointer_.size();
    if (track_pointer_ && !stack_.empty()) {
      // The step to this container, kept as it is entered rather than built
      // for each repeated key: a long key above would make that quadratic.
      const Frame& parent = stack_.back();
      pointer_ += '/';
      if (!parent.object) {
        pointer_ += std::to_string(parent.value->size());
      } else {
        for (char c : parent.pending_key) {
          if (c == '~') pointer_ += "~0";
          else if (c == '/') pointer_ += "~1";
          else pointer_ += c;
        }
      }
    }
    Value* slot = put(object ? Value::object() : Value::array());
    if (!slot) return false;
    ++pos_;
    stack_.push_back(Frame{slot, object, {}, npos, {}, pointer_size});
    opened_ = true;
    return true;
  }

  void close() {
    pointer_.resize(stack_.back().pointer_size);
    index_probes_ += stack_.back().index.probes();
    stack_.pop_back();
  }

  std::string_view text_;
  const ParseOptions& options_;
  const bool track_pointer_;
  std::size_t pos_ = 0;
  std::size_t values_ = 0;
  std::size_t index_probes_ = 0;
  bool opened_ = false;  // a container was just opened: its first member or its end comes next
  std::vector<Frame> stack_;
  std::string pointer_;  // JSON pointer of the innermost open container, when repeats are asked about
  Value result_;
  std::string error_;
};

// The one place a Reader runs: used once, its steps are inlined here as they
// were into parse alone (a second use had GCC call out for each integer).
std::expected<Value, std::string> read(std::string_view text, const ParseOptions& options,
                                       std::size_t* index_probes) {
  Reader reader(text, options);
  auto result = reader.run();
  if (index_probes) *index_probes = reader.index_probes();
  return result;
}

}  // namespace

std::expected<Value, std::string> parse(std::string_view text, const ParseOptions& options) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("byte order mark before JSON text"));
  return read(text, options, nullptr);
}

bool any_duplicate(std::string_view, std::string_view) { return true; }

std::size_t detail::index_probes(std::string_view text) {
  std::size_t probes = 0;
  (void)read(text, {}, &probes);
  return probes;
}

std::string dump(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string dump_pretty(const Value& v, int indent) {
  return v.dump(indent, ' ', false, Value::error_handler_t::replace);
}

const Value* member(const Value& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

const std::string* string_member(const Value& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

std::string_view string_or_empty(const Value& v, std::string_view key) {
  const std::string* s = string_member(v, key);
  return s ? std::string_view(*s) : std::string_view();
}

const Value* at_pointer(const Value& v, std::string_view pointer) {
  const Value* cur = &v;
  std::size_t pos = 0;
  if (pointer.empty()) return cur;
  if (pointer[0] != '/') return nullptr;
  while (pos < pointer.size()) {
    std::size_t next = pointer.find('/', pos + 1);
    std::string token(pointer.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1));
    for (std::size_t i = 0; (i = token.find('~', i)) != std::string::npos; ++i) {
      if (i + 1 >= token.size() || (token[i + 1] != '0' && token[i + 1] != '1')) return nullptr;
      token.replace(i, 2, token[i + 1] == '1' ? "/" : "~");
    }
    if (cur->is_object()) {
      auto it = cur->find(token);
      if (it == cur->end()) return nullptr;
      cur = &*it;
    } else if (cur->is_array()) {
      if (token.empty() || token.size() > 9 || token.find_first_not_of("0123456789") != std::string::npos ||
          (token.size() > 1 && token[0] == '0'))
        return nullptr;
      std::size_t index = std::stoul(token);
      if (index >= cur->size()) return nullptr;
      cur = &(*cur)[index];
    } else {
      return nullptr;
    }
    if (next == std::string_view::npos) break;
    pos = next;
  }
  return cur;
}

}  // namespace vesh::json
