// The session list handed to the application, made without copying what did
// not change: each session's record is immutable and shared, rebuilt only
// when its session changed since the list before.
#pragma once

#include "core/session/dispatcher.h"
#include "engine/records.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vesh {

class SessionSnapshots {
 public:
  // The dispatcher's sessions in its order. Call under the dispatcher's lock.
  SessionList list(const Dispatcher& dispatcher);

 private:
  struct Made {
    std::uint64_t revision = 0;
    std::shared_ptr<const VeshSession> session;
    bool seen = false;
  };
  std::unordered_map<std::string, Made> made_;
};

}  // namespace vesh
