// The narrator's avatar: colour blobs drifting over a disc, computed from the
// time alone (no animation state), so one moment always looks the same.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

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

class VoiceAvatarPainter : public QQuickPaintedItem {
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
  void paint(QPainter* painter) override;
  // Now, on the avatar's time axis.
  Q_INVOKABLE double now() const;

 signals:
  void timeChanged();
  void outlineChanged();

 private:
  double time_ = 0;
  QColor outline_;
};

}  // namespace vesh::dashboard
