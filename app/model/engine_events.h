// The engine's listener: each callback's value is copied, posted to the main
// thread and handed to the model there; the engine's thread never waits.
// Session lists are coalesced: only the newest matters. A list that comes
// while the main thread has none waiting is converted here, off the main
// thread; one that comes while a delivery is still queued only takes the
// place of the list before it, unconverted, and the queued delivery converts
// whichever is newest when the main thread gets to it. So a burst costs the
// engine's thread nothing per list, and lists are converted no faster than
// the model takes them. Once the application is about to quit, nothing more
// is handed over.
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
  void note(std::string text) override;
  void memory_released() override;

 private:
  // False when nothing was queued (not attached, or quitting).
  template <typename F>
  bool post(F&& deliver);

  // The newest session list not yet handed over, shared with the queued delivery.
  struct LatestSessions {
    std::mutex mutex;
    std::optional<QList<Session>> list;
    std::optional<SessionList> raw;  // newer than `list`, not converted yet
    bool queued = false;             // a delivery is on its way to the main thread
    // Held only by whoever converts: an engine thread while nothing is
    // queued, the queued delivery otherwise, so the main thread never waits.
    std::mutex convertMutex;
    SessionLists lists;
  };
  // On the main thread: hands the newest list to the model.
  static void deliver(const std::shared_ptr<LatestSessions>& latest, AppModel& model,
                      const std::shared_ptr<std::atomic<bool>>& closed);

  std::mutex mutex_;  // guards model_ while attach races an engine thread
  QPointer<AppModel> model_;
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<LatestSessions> latest_ = std::make_shared<LatestSessions>();
};

}  // namespace vesh::app
