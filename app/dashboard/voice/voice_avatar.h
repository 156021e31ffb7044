// The narrator's avatar: colour blobs drifting over a disc, computed from the
// time alone (no animation state), so one moment always looks the same.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <array>

class QPainter;

namespace vesh::dashboard {

struct AvatarBlob {
  QColor color;
  double diameter = 0;
  QPointF center;  // in the d × d square
};

struct AvatarFrame {
  QColor disc;
  QList<AvatarBlob> blobs;  // back to front
};

// Seconds since 1 January 2001 00:00:00 UTC, the avatar's time axis.
double avatarTime(qint64 unixMilliseconds);
// The hues go round once every 14 s.
AvatarFrame avatarFrame(double t, double d);
// The disc, blobs, rim and outline, in a d × d square at the origin.
void paintAvatar(QPainter& painter, double t, double d, const QColor& outline);

// The same picture as paintAvatar, made cheaply 30 times a second: what does
// not move (the rim and outline, the circle's edge, each blob's fall-off) is
// drawn once per size; a frame only fills, tints and stacks those images, with
// no gradient or clip path to compute (which the raster engine would also
// hand to its thread pool, line by line).
class AvatarRenderer {
 public:
  // The frame at time t, d × d points at `dpr` device pixels per point.
  const QImage& frame(double t, double d, const QColor& outline, qreal dpr = 1);

 private:
  void prepare(double d, const QColor& outline, qreal dpr);

  double d_ = -1;
  QColor outline_;
  qreal dpr_ = 0;
  QImage overlay_;                 // the rim and the outline
  QImage mask_;                    // the circle, as coverage
  std::array<QImage, 3> falloff_;  // each blob: opaque at its centre, clear at its edge
  std::array<QImage, 3> tinted_;   // scratch: a blob in this frame's colour
  QImage frame_;
};

class AvatarNode;

// Shows AvatarRenderer's frames as one image node: a new frame only replaces
// the node's texture, and repaints no more than the avatar's own square. While
// it is visible in a window it takes the time every 1/30 s on its own; such a
// frame asks the window for a frame and swaps the texture while the window
// synchronizes, without marking the item dirty: a dirty item makes Qt Quick
// deliver a fresh hover event through the whole scene every frame.
class VoiceAvatarPainter : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
  Q_PROPERTY(QColor outline READ outline WRITE setOutline NOTIFY outlineChanged)

 public:
  explicit VoiceAvatarPainter(QQuickItem* parent = nullptr);
  double time() const { return time_; }
  void setTime(double t);
  QColor outline() const { return outline_; }
  void setOutline(const QColor& color);
  // Now, on the avatar's time axis.
  Q_INVOKABLE double now() const;

 signals:
  void timeChanged();
  void outlineChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void releaseResources() override;

 private:
  void tick();
  void watch(QQuickWindow* window);
  void synchronize();  // where the scene graph syncs, GUI blocked

  double time_ = 0;
  QColor outline_;
  AvatarRenderer renderer_;  // used where the scene graph syncs, GUI blocked
  QTimer ticks_;
  QMetaObject::Connection syncing_, invalidated_;
  AvatarNode* node_ = nullptr;  // the scene graph's; known between syncs
  bool tickDue_ = false;              // a tick's frame waits for the next sync
};

}  // namespace vesh::dashboard
