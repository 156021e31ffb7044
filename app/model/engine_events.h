// The engine's listener: each callback's value is copied, posted to the main
// thread and handed to the model there; the engine's thread never waits.
// Once the application is about to quit, nothing more is handed over.
#pragma once

#include "engine/engine.h"

#include <QPointer>

#include <atomic>
#include <mutex>

namespace vesh::app {

class AppModel;

class EngineEvents final : public EngineListener {
 public:
  EngineEvents();

  // Until this is called, callbacks are dropped.
  void attach(AppModel* model);

  void speak(VeshUtterance utterance) override;
  void sessions_changed(std::vector<VeshSession> sessions) override;
  void account_state_changed(VeshAccountState state) override;
  void session_changed(std::optional<std::string> session_json) override;

 private:
  template <typename F>
  void post(F&& deliver);

  std::mutex mutex_;  // guards model_ while attach races an engine thread
  QPointer<AppModel> model_;
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vesh::app
