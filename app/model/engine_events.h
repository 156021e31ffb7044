// The engine's listener: each callback's value is copied, posted to the main
// thread and handed to the model there; the engine's thread never waits.
// Session lists are converted here, off the main thread, and coalesced: only
// the newest matters, so a burst leaves one list waiting and one delivery
// queued, which hands over whatever is newest when the main thread gets to it.
// Once the application is about to quit, nothing more is handed over.
#pragma once

#include "app/model/records.h"
#include "app/model/session_lists.h"
#include "engine/engine.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesh::app {

class AppModel;

class EngineEvents final : public EngineListener {
 public:
  EngineEvents();

  // Until this is called, callbacks are dropped.
  void attach(AppModel* model);

  void speak(VeshUtterance utterance) override;
  void sessions_changed(SessionList sessions) override;
  void account_state_changed(VeshAccountState state) override;
  void session_changed(std::optional<std::string> session_json) override;

 private:
  // False when nothing was queued (not attached, or quitting).
  template <typename F>
  bool post(F&& deliver);

  // The newest session list not yet handed over, shared with the queued delivery.
  struct LatestSessions {
    std::mutex mutex;
    std::optional<QList<Session>> list;
    bool queued = false;  // a delivery is on its way to the main thread
  };

  std::mutex convertMutex_;  // one engine thread converts at a time, in order
  SessionLists lists_;
  std::mutex mutex_;  // guards model_ while attach races an engine thread
  QPointer<AppModel> model_;
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<LatestSessions> latest_ = std::make_shared<LatestSessions>();
};

}  // namespace vesh::app
