#include "engine/session_snapshots.h"

#include <algorithm>
#include <utility>

namespace vesh {

SessionList SessionSnapshots::list(const Dispatcher& dispatcher) {
  SessionList out;
  out.reserve(dispatcher.size());
  dispatcher.for_each_session([&](const SessionInfo& s) {
    auto [it, created] = made_.try_emplace(s.key);
    Made& made = it->second;
    if (created || made.revision != s.revision) {
      made.session = std::make_shared<const VeshSession>(to_vesh(s));
      made.revision = s.revision;
    }
    made.seen = true;
    out.push_back(made.session);
  });
  for (auto it = made_.begin(); it != made_.end();) {
    if (std::exchange(it->second.seen, false)) ++it;
    else it = made_.erase(it);  // its session left
  }
  std::ranges::sort(out, [](const auto& a, const auto& b) { return listed_before(*a, *b); });
  return out;
}

}  // namespace vesh
