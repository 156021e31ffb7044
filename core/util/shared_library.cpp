/*
 * Owns a dlopen handle, closing it on destruction and on move-assignment; a move leaves its source
 * empty. Errors carry the text from dlerror, or a fallback when there is none.
 */
#include "core/util/shared_library.h"

#include <dlfcn.h>

namespace vesh {

namespace {

std::string last_error(std::string fallback) {
  const char* e = ::dlerror();
  return e ? std::string(e) : fallback;
}

}  // namespace

std::expected<SharedLibrary, std::string> SharedLibrary::open(const char* soname) {
  void* h = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  // The soname is the message when dlerror gives nothing.
  if (!h) return std::unexpected(last_error(soname));
  return SharedLibrary(h);
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& o) noexcept {
  if (this != &o) {
    if (handle_) ::dlclose(handle_);
    // The source is left null so its destructor does not close the handle now held here.
    handle_ = std::exchange(o.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_) ::dlclose(handle_);
}

std::expected<void*, std::string> SharedLibrary::symbol(const char* name) const {
  ::dlerror();  // a null symbol is told from a missing one only by dlerror
  void* s = ::dlsym(handle_, name);
  if (!s) return std::unexpected(last_error(std::string(name) + ": null symbol"));
  return s;
}

}  // namespace vesh
