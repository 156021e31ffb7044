#include "app/dashboard/voice/voice_avatar.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>

namespace vesh::dashboard {
namespace {

struct Blob {
  double hueOffset, sizeFactor, speed, phase;
};
constexpr std::array<Blob, 3> kBlobs{{{0, 1.1, 0.45, 0}, {0.1, 0.95, -0.33, 2.1}, {0.92, 0.85, 0.27, 4.2}}};
constexpr qint64 kReferenceUnixSeconds = 978307200;  // 2001-01-01T00:00:00Z

QColor hue(double offset, double t) {
  double h = std::fmod(offset + t / 14.0, 1.0);
  if (h < 0) h += 1.0;
  return QColor::fromHsvF(static_cast<float>(h), 0.78f, 0.88f, 1.0f);
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace

double avatarTime(qint64 unixMilliseconds) {
  return static_cast<double>(unixMilliseconds - kReferenceUnixSeconds * 1000) / 1000.0;
}

AvatarFrame avatarFrame(double t, double d) {
  AvatarFrame frame{hue(0.04, t), {}};
  for (const Blob& blob : kBlobs) {
    const double a = t * blob.speed + blob.phase;
    frame.blobs.append({hue(blob.hueOffset, t), d * blob.sizeFactor,
                        QPointF(d / 2 + d * 0.22 * std::cos(a), d / 2 + d * 0.22 * std::sin(a))});
  }
  return frame;
}

void paintAvatar(QPainter& painter, double t, double d, const QColor& outline) {
  const AvatarFrame frame = avatarFrame(t, d);
  const QRectF square(0, 0, d, d);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath circle;
  circle.addEllipse(square);
  painter.setClipPath(circle);
  painter.setPen(Qt::NoPen);
  painter.setBrush(frame.disc);
  painter.drawEllipse(square);
  for (const AvatarBlob& blob : frame.blobs) {
    const double r = blob.diameter / 2;
    QRadialGradient gradient(blob.center, r);
    gradient.setColorAt(0, blob.color);
    gradient.setColorAt(1, withAlpha(blob.color, 0));
    painter.setBrush(gradient);
    painter.drawEllipse(blob.center, r, r);
  }
  QRadialGradient rim(square.center(), d / 2);
  rim.setColorAt(0.62, withAlpha(Qt::white, 0));
  rim.setColorAt(0.86, withAlpha(Qt::white, 0.55));
  rim.setColorAt(1.0, withAlpha(Qt::white, 0.85));
  painter.setBrush(rim);
  painter.drawEllipse(square);
  painter.setClipping(false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(outline, 1));
  painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
  painter.restore();
}

VoiceAvatarPainter::VoiceAvatarPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void VoiceAvatarPainter::setTime(double t) {
  if (t == time_) return;
  time_ = t;
  emit timeChanged();
  update();
}

void VoiceAvatarPainter::setOutline(const QColor& color) {
  if (color == outline_) return;
  outline_ = color;
  emit outlineChanged();
  update();
}

void VoiceAvatarPainter::paint(QPainter* painter) { paintAvatar(*painter, time_, width(), outline_); }

double VoiceAvatarPainter::now() const { return avatarTime(QDateTime::currentMSecsSinceEpoch()); }

}  // namespace vesh::dashboard
