#include "app/shell/window_fit.h"

#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace vesh::shell {

WindowFit fitWindow(QSize wanted, QSize minimum, QSize room) {
  // A screen too small for anything still gets a window of some size.
  room = room.expandedTo(QSize(320, 240));
  return {wanted.boundedTo(room), minimum.boundedTo(room)};
}

QPoint placeWithin(const QRect& frame, const QRect& available) {
  const int x = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
  const int y = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
  return {x, y};
}

namespace {

struct Held {
  QSize wanted;
  QSize minimum;
  QSize sizeSet;  // what we last sized it to: a different size is the user's
  QMetaObject::Connection screenWatch;
};

QSize room(const QWindow& window) {
  const QMargins frame = window.frameMargins();
  return window.screen()->availableGeometry().size().shrunkBy(frame);
}

// `first`: the window has not been shown yet, or has just shown its first
// frame; its size is ours to set unless the user has changed it.
void apply(QWindow& window, Held& held, bool first) {
  if (!window.screen()) return;
  const QRect available = window.screen()->availableGeometry();
  const WindowFit fit = fitWindow(held.wanted, held.minimum, room(window));
  window.setMinimumSize(fit.minimum);
  const bool ours = first && (held.sizeSet.isEmpty() || window.size() == held.sizeSet);
  QSize size = ours ? fit.size : window.size().boundedTo(fit.size);
  size = size.expandedTo(fit.minimum);
  if (size != window.size()) window.resize(size);
  held.sizeSet = size;
  if (!window.isVisible()) {
    // Placed by us only when it had to shrink: the window manager places a
    // window that fits as it likes.
    if (fit.size != held.wanted) {
      const QSize outer = size.grownBy(window.frameMargins());
      window.setFramePosition(available.topLeft() + QPoint((available.width() - outer.width()) / 2,
                                                           (available.height() - outer.height()) / 2));
    }
    return;
  }
  const QRect frame = window.frameGeometry();
  if (!available.contains(frame)) window.setFramePosition(placeWithin(frame, available));
}

}  // namespace

void holdToScreen(QQuickWindow& window) {
  auto held = std::make_shared<Held>(Held{window.size(), window.minimumSize(), {}, {}});
  apply(window, *held, true);
  // The frame's size is known once the window manager has taken the window,
  // which it has by the first frame.
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&window, held] { apply(window, *held, true); },
                   Qt::SingleShotConnection);
  auto watch = [&window, held](QScreen* screen) {
    QObject::disconnect(held->screenWatch);
    if (screen)
      held->screenWatch = QObject::connect(screen, &QScreen::availableGeometryChanged, &window,
                                           [&window, held] { apply(window, *held, false); });
  };
  watch(window.screen());
  QObject::connect(&window, &QWindow::screenChanged, &window, [&window, held, watch](QScreen* screen) {
    watch(screen);
    apply(window, *held, false);
  });
}

}  // namespace vesh::shell
