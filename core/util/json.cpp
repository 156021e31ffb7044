#include "core/util/json.h"

#include <unordered_set>
#include <vector>

namespace vesh::json {

namespace {

// Builds the value without recursion, watching depth and repeated keys.
// Object members are appended straight to the ordered map's vector, so large
// objects do not cost a linear search per key.
class Builder {
 public:
  explicit Builder(const ParseOptions& options) : options_(options) {}

  Value result;
  std::string error;

  bool null() { return put(Value(nullptr)); }
  bool boolean(bool b) { return put(Value(b)); }
  bool number_integer(Value::number_integer_t n) { return put(Value(n)); }
  bool number_unsigned(Value::number_unsigned_t n) { return put(Value(n)); }
  bool number_float(Value::number_float_t n, const std::string&) { return put(Value(n)); }
  bool string(std::string& s) { return put(Value(std::move(s))); }
  bool binary(Value::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Value::object()); }
  bool start_array(std::size_t) { return open(Value::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    Frame& f = stack_.back();
    if (f.members >= kIndexFrom && f.keys.empty()) index_keys(f);
    bool repeated = f.keys.empty() ? has_key_linear(*f.value, k) : f.keys.contains(k);
    if (repeated && options_.reject_duplicate && options_.reject_duplicate(pointer(), k))
      return fail("repeated key \"" + k + "\"");
    f.pending_key = std::move(k);
    f.repeated = repeated;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (error.empty()) error = e.what();
    return false;
  }

 private:
  static constexpr std::size_t kIndexFrom = 16;

  struct Frame {
    Value* value;
    std::string pending_key;
    bool repeated = false;
    std::size_t members = 0;
    std::unordered_set<std::string> keys;  // only for large objects
  };

  static bool has_key_linear(const Value& obj, const std::string& k) {
    for (auto& [name, _] : obj.items())
      if (name == k) return true;
    return false;
  }

  static void index_keys(Frame& f) {
    for (auto& [name, _] : f.value->items()) f.keys.insert(name);
  }

  // JSON pointer of the object being filled.
  std::string pointer() const {
    std::string p;
    for (std::size_t i = 1; i < stack_.size(); ++i) {
      const Frame& parent = stack_[i - 1];
      p += '/';
      if (!parent.value->is_object()) {
        p += std::to_string(parent.value->size() - 1);
        continue;
      }
      for (char c : parent.pending_key) {
        if (c == '~') p += "~0";
        else if (c == '/') p += "~1";
        else p += c;
      }
    }
    return p;
  }

  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }

  // Places `v` in the open container (or as the result) and returns where it went.
  Value* place(Value&& v) {
    if (stack_.empty()) {
      result = std::move(v);
      return &result;
    }
    Frame& f = stack_.back();
    if (f.value->is_array()) {
      f.value->push_back(std::move(v));
      return &f.value->back();
    }
    auto& map = f.value->get_ref<Value::object_t&>();
    if (f.repeated) {
      Value& slot = map.at(f.pending_key);
      slot = std::move(v);
      return &slot;
    }
    if (!f.keys.empty()) f.keys.insert(f.pending_key);
    ++f.members;
    auto& vec = static_cast<Value::object_t::Container&>(map);
    vec.emplace_back(f.pending_key, std::move(v));
    return &vec.back().second;
  }

  bool put(Value&& v) {
    place(std::move(v));
    return true;
  }

  bool open(Value&& container) {
    if (stack_.size() >= options_.max_depth) return fail("nesting deeper than " + std::to_string(options_.max_depth));
    Value* slot = place(std::move(container));
    stack_.push_back(Frame{slot, {}, false, 0, {}});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  const ParseOptions& options_;
  std::vector<Frame> stack_;
};

}  // namespace

std::expected<Value, std::string> parse(std::string_view text, const ParseOptions& options) {
  // The lexer skips a leading byte order mark and takes a NUL byte for the end
  // of input, which would let anything after one through. JSON text has neither.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("byte order mark before JSON text"));
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string("NUL byte in JSON text"));
  Builder builder(options);
  bool ok = false;
  try {
    ok = Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!ok) return std::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  return std::move(builder.result);
}

bool any_duplicate(std::string_view, std::string_view) { return true; }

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
