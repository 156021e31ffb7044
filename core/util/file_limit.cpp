#include "core/util/file_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>

namespace vesh::file_limit {

namespace {

// Read in a child between fork and exec: lock-free atomics only.
std::atomic<bool> raised{false};
std::atomic<rlim_t> user_soft{0};
static_assert(std::atomic<rlim_t>::is_always_lock_free);

}  // namespace

void raise() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  // No hard limit: the kernel's own ceiling stands, and the soft one is left.
  if (limit.rlim_max == RLIM_INFINITY) return;
  const rlim_t user = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  user_soft.store(user);
  raised.store(true);
}

void restore_in_child() noexcept {
  if (!raised.load()) return;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = std::min(user_soft.load(), limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace vesh::file_limit
