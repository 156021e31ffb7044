#include "app/shell/shell.h"

#include "app/model/app_model.h"
#include "app/updates/updates.h"

namespace vesh::shell {

// The update check lives from the end of launching on: it offers what's new
// once, then answers every "Check for Updates…".
void Shell::showWhatsNewIfUpdated() {
  if (updates_) return;
  auto updates = std::make_unique<updates::Updates>(engine_);
  updates::Updates& check = *updates;
  updates_ = std::move(updates);
  connect(this, &Shell::updateCheckRequested, &check, &updates::Updates::check);
  check.showWhatsNewIfUpdated(model_.preferences());
}

}  // namespace vesh::shell
