// The engine's own thread: runs posted work one piece at a time in the order
// posted, and a periodic task in between. A caller that must never wait on
// the engine (the UI thread answering a request) only takes this queue's
// short lock; the work itself waits for the engine's locks here.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vesh {

class EngineThread {
 public:
  EngineThread(std::chrono::milliseconds period, std::function<void()> periodic);
  ~EngineThread();  // runs the work already posted, then stops
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  void post(std::function<void()> work);

 private:
  struct State;
  static void run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace vesh
