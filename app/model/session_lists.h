// Turns the engine's session lists into the model's, off the main thread.
// A record the previous list held too is taken as converted then, and text
// that did not change since the previous list is handed over as the same
// shared string, so the main thread compares and copies a session's text in
// constant time however large an agent made it (an 8 MB command).
#pragma once

#include "app/model/records.h"
#include "engine/records.h"

#include <QList>

#include <vector>

namespace vesh::app {

class SessionLists {
 public:
  // The model's list for `sessions`, sharing every text the previous call
  // already converted.
  QList<Session> convert(SessionList sessions);

 private:
  SessionList raw_;  // the previous list as the engine gave it
  QList<Session> made_;           // and as it was converted
};

}  // namespace vesh::app
