#include "app/notch/notch_controller.h"
#include "app/shell/shell.h"

namespace vesh::shell {

// The notch panel's controller, made once the event loop runs and kept for the
// life of the process.
void Shell::startNotchController() {
  if (notch_) return;
  auto controller = std::make_unique<notch::NotchController>(model_, engine_);
  connect(controller.get(), &notch::NotchController::dashboardRequested, this, &Shell::showDashboard);
  controller->start();
  notch_ = std::move(controller);
}

}  // namespace vesh::shell
