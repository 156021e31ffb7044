// The notch's window: transparent, frameless, above everything, on every
// desktop, out of the task bar and pager, never taking focus. Only the notch
// itself takes the pointer (an X input shape), so clicks beside it reach the
// windows below; without a compositor the window is also cut to the notch's
// outline, since its transparent part would draw black.
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QRegion>

namespace vesh::notch {

class NotchShape;

class NotchWindow : public QQuickWindow {
  Q_OBJECT
 public:
  NotchWindow();

  // Shows the window if hidden and raises it.
  void present();
  // Places the window in one step; input is the part of it that takes the
  // pointer, in window coordinates.
  void place(const QRect& frame, const QPainterPath& input);
  // The drawn outline the window is cut to while no compositor runs.
  void follow(NotchShape* shape);

  // A compositing manager owns the screen's _NET_WM_CM selection.
  static bool compositing();
  // The rectangles X is given for a path: scan lines of the filled outline.
  static QRegion regionOf(const QPainterPath& path);

 signals:
  void hoverChanged(bool inside);

 protected:
  bool event(QEvent* event) override;

 private:
  void setDesktopHints();
  void applyShapes();

  QPainterPath input_;
  QPointer<NotchShape> shape_;
  bool shapesQueued_ = false;
  bool compositing_ = true;
};

}  // namespace vesh::notch
