// The session list handed to the application, made without copying what did
// not change: each session's record is immutable and shared, rebuilt only
// when its session changed since the list before, and kept in the list's
// order, so a change costs its own session and not a sort of the table.
#pragma once

#include "core/session/dispatcher.h"
#include "engine/records.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace vesh {

class SessionSnapshots {
 public:
  // The dispatcher's sessions in its order. Call under the dispatcher's lock.
  SessionList list(Dispatcher& dispatcher);

 private:
  struct Before {
    bool operator()(const std::shared_ptr<const VeshSession>& a, const std::shared_ptr<const VeshSession>& b) const {
      return listed_before(*a, *b);
    }
  };
  using Ordered = std::set<std::shared_ptr<const VeshSession>, Before>;
  struct Made {
    std::uint64_t revision = 0;
    Ordered::iterator at;
  };
  Ordered ordered_;
  std::unordered_map<std::string, Made> made_;
};

}  // namespace vesh
