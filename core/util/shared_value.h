// An optional immutable value held by shared pointer: copying it copies a
// pointer, so a large record (a request with a megabyte command) is stored
// once however many session lists hold it. It reads like std::optional and
// compares by value, and equal pointers compare equal without a look inside.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace vesh {

template <class T>
class SharedValue {
 public:
  SharedValue() = default;
  SharedValue(std::nullopt_t) {}
  SharedValue(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  SharedValue(const std::optional<T>& value) {
    if (value) value_ = std::make_shared<const T>(*value);
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  void reset() { value_.reset(); }
  // The same stored value, not merely an equal one.
  bool same(const SharedValue& other) const { return value_ == other.value_; }

  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    if (a.value_ == b.value_) return true;
    return a.value_ && b.value_ && *a.value_ == *b.value_;
  }
  friend bool operator==(const SharedValue& a, std::nullopt_t) { return !a.value_; }

 private:
  std::shared_ptr<const T> value_;
};

}  // namespace vesh
