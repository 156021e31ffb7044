#include "app/shell/shell.h"

namespace vesh::shell {

// The what's-new window is offered here, and updateCheckRequested answered,
// once the update check exists.
void Shell::showWhatsNewIfUpdated() {}

}  // namespace vesh::shell
