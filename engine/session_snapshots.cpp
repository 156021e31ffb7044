/*
 * Rebuilds only the records of keys the dispatcher reports changed, keeping each record's set
 * position in made_ so that a stale record can be erased directly.
 */
#include "engine/session_snapshots.h"

namespace vesh {

SessionList SessionSnapshots::list(Dispatcher& dispatcher) {
  for (const std::string& key : dispatcher.take_changed()) {
    const SessionInfo* s = dispatcher.find(key);
    auto it = made_.find(key);
    if (it != made_.end()) {
      // With the same revision the shared record and its place stay; otherwise it is erased first,
      // since its sort position may have moved.
      if (s && it->second.revision == s->revision) continue;
      ordered_.erase(it->second.at);
      if (!s) {
        made_.erase(it);  // its session left
        continue;
      }
    }
    if (!s) continue;
    const auto at = ordered_.insert(std::make_shared<const VeshSession>(to_vesh(*s))).first;
    made_.insert_or_assign(key, Made{s->revision, at});
  }
  return SessionList(ordered_.begin(), ordered_.end());
}

}  // namespace vesh
