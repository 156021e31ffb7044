// What the display offers for drawing.
#pragma once

#include <optional>

namespace vesh::platform {

// Whether the X server lets clients draw on the GPU (it offers DRI3 or DRI2).
// Without either, OpenGL on it is a software rasterizer. None off X11.
std::optional<bool> x11DirectRendering();

}  // namespace vesh::platform
