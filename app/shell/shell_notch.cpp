#include "app/shell/shell.h"

namespace vesh::shell {

// The notch panel's controller is created and started here once it exists.
void Shell::startNotchController() {}

}  // namespace vesh::shell
