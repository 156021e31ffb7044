// A shared library opened by soname at run time rather than at exec, so that
// a start that never needs it does not pay the loader for it.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vesh {

class SharedLibrary {
 public:
  // dlopen(RTLD_NOW | RTLD_LOCAL): every symbol is bound now, so a library
  // that lacks one fails here and not in the middle of a call.
  static std::expected<SharedLibrary, std::string> open(const char* soname);

  SharedLibrary(SharedLibrary&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
  SharedLibrary& operator=(SharedLibrary&& o) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Leaves the library loaded for the rest of the process, for one whose
  // code others may still run when this object would go.
  void keep_loaded() { handle_ = nullptr; }

  std::expected<void*, std::string> symbol(const char* name) const;

  // Points each function at its named symbol, in turn (name, pointer, name,
  // pointer…); each type is the caller's promise. The first missing symbol
  // is the error.
  template <class Fn, class... Rest>
  std::expected<void, std::string> bind(const char* name, Fn*& fn, Rest&&... rest) const {
    auto s = symbol(name);
    if (!s) return std::unexpected(std::move(s.error()));
    fn = reinterpret_cast<Fn*>(*s);
    if constexpr (sizeof...(rest) > 0) return bind(std::forward<Rest>(rest)...);
    else return {};
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace vesh
