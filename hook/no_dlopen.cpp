// The static hook opens no shared libraries. ICU's portability layer still
// names dlopen for its plugins, which Debian's ICU is built without, so the
// call is never made; the link takes this refusal instead of glibc's static
// dlopen, which would need the very shared libraries a static program is
// free of (and which glibc warns about at link time).
extern "C" void* __wrap_dlopen(const char* /*file*/, int /*mode*/) { return nullptr; }
