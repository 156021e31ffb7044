/*
 * Draws the narrator's avatar from a time value alone. avatarFrame turns a time and a diameter
 * into a disc colour and three blob positions. paintAvatar draws that frame with gradients and a
 * clip path, while AvatarRenderer builds the same picture from cached images that prepare redraws
 * only when the size, outline or pixel ratio changes. VoiceAvatarPainter ticks every 33 ms while
 * it is shown in a window. Without a node it asks for a normal update; otherwise it sets tickDue_
 * and lets synchronize swap the node's texture during the window's sync. node_ is cleared wherever
 * the scene graph may delete the node.
 */
#include "app/dashboard/voice/voice_avatar.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>
#include <QSGTexture>

#include <memory>

#include <array>
#include <cmath>

namespace vesh::dashboard {
namespace {

// hueOffset shifts the blob off the shared hue cycle, sizeFactor scales its diameter from d, speed
// is its angle's change per second (negative turns the other way) and phase is its angle at t = 0.
struct Blob {
  double hueOffset, sizeFactor, speed, phase;
};
constexpr std::array<Blob, 3> kBlobs{{{0, 1.1, 0.45, 0}, {0.1, 0.95, -0.33, 2.1}, {0.92, 0.85, 0.27, 4.2}}};
constexpr qint64 kReferenceUnixSeconds = 978307200;  // 2001-01-01T00:00:00Z

// fmod keeps the sign of its argument, so times before the reference give a negative h, which is
// lifted back into [0, 1). Example: offset 0.92 at t = 7 gives 0.92 + 0.5 = 1.42, so h = 0.42.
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

// The reference is subtracted in whole milliseconds before the division, so the result keeps
// millisecond precision. Example: 1500 ms after the reference gives 1.5.
double avatarTime(qint64 unixMilliseconds) {
  return static_cast<double>(unixMilliseconds - kReferenceUnixSeconds * 1000) / 1000.0;
}

// Each blob circles the square's centre at 0.22 d. At t = 0 the first blob's angle is 0, so its
// centre is (0.72 d, 0.5 d) and its diameter is 1.1 d. Blobs are appended in kBlobs order and
// their diameters do not depend on t; AvatarRenderer::prepare relies on both.
AvatarFrame avatarFrame(double t, double d) {
  AvatarFrame frame{hue(0.04, t), {}};
  for (const Blob& blob : kBlobs) {
    const double a = t * blob.speed + blob.phase;
    frame.blobs.append({hue(blob.hueOffset, t), d * blob.sizeFactor,
                        QPointF(d / 2 + d * 0.22 * std::cos(a), d / 2 + d * 0.22 * std::sin(a))});
  }
  return frame;
}

namespace {

// Clear inside 62% of the radius, then brightening white towards the edge, which gives the disc a
// lit rim.
void paintRim(QPainter& painter, const QRectF& square) {
  QRadialGradient rim(square.center(), square.width() / 2);
  rim.setColorAt(0.62, withAlpha(Qt::white, 0));
  rim.setColorAt(0.86, withAlpha(Qt::white, 0.55));
  rim.setColorAt(1.0, withAlpha(Qt::white, 0.85));
  painter.setBrush(rim);
  painter.drawEllipse(square);
}

// The half-pixel inset keeps a 1-pixel pen inside the square instead of half outside it.
void paintOutline(QPainter& painter, const QRectF& square, const QColor& outline) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(outline, 1));
  painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
}

QPainterPath circleOf(const QRectF& square) {
  QPainterPath circle;
  circle.addEllipse(square);
  return circle;
}

QImage blankImage(int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

// The clip keeps the blobs inside the disc; a blob 1.1 d across, centred 0.22 d off the middle,
// would otherwise spill out. Clipping is turned off before the outline so its pen is not trimmed.
// save and restore leave the caller's painter as it was.
void paintAvatar(QPainter& painter, double t, double d, const QColor& outline) {
  const AvatarFrame frame = avatarFrame(t, d);
  const QRectF square(0, 0, d, d);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(circleOf(square));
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
  paintRim(painter, square);
  painter.setClipping(false);
  paintOutline(painter, square, outline);
  painter.restore();
}

// All in device pixels: the images carry no pixel ratio of their own.
void AvatarRenderer::prepare(double d, const QColor& outline, qreal dpr) {
  d_ = d;
  outline_ = outline;
  dpr_ = dpr;
  // The side is in device pixels and at least 1, so the images are never null. Example: d = 40 at
  // dpr 1.5 gives 60.
  const int side = std::max(1, int(std::ceil(d * dpr)));
  const QRectF square(0, 0, d, d);

  // An opaque black circle; frame uses it with DestinationIn to cut everything to the disc.
  mask_ = blankImage(side);
  {
    QPainter painter(&mask_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr, dpr);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(square);
  }
  overlay_ = blankImage(side);
  {
    QPainter painter(&overlay_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr, dpr);
    painter.setClipPath(circleOf(square));
    painter.setPen(Qt::NoPen);
    paintRim(painter, square);
    painter.setClipping(false);
    paintOutline(painter, square, outline);
  }
  // Blob sizes do not change with t, so the frame at time 0 gives them. falloff_[i] must match
  // blob i of every frame.
  const AvatarFrame sizes = avatarFrame(0, d);
  for (int i = 0; i < int(falloff_.size()); ++i) {
    const double r = sizes.blobs[i].diameter / 2 * dpr;
    // Two spare pixels keep the gradient's edge from being cut. Example: r = 22 gives a side of
    // 46.
    const int blobSide = int(std::ceil(2 * r)) + 2;
    falloff_[i] = blankImage(blobSide);
    QPainter painter(&falloff_[i]);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(blobSide / 2.0, blobSide / 2.0);
    QRadialGradient gradient(centre, r);
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, withAlpha(Qt::black, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, r, r);
    // Only allocated here; frame refills it on every call.
    tinted_[i] = QImage(falloff_[i].size(), QImage::Format_ARGB32_Premultiplied);
  }
  frame_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
}

const QImage& AvatarRenderer::frame(double t, double d, const QColor& outline, qreal dpr) {
  // d_ starts at -1, so the first call always prepares. Any exact change of size, outline or ratio
  // rebuilds every cached image.
  if (d != d_ || outline != outline_ || dpr != dpr_) prepare(d, outline, dpr);
  const AvatarFrame frame = avatarFrame(t, d);
  // Filling with the disc colour overwrites the whole previous frame.
  frame_.fill(frame.disc);
  QPainter painter(&frame_);
  for (int i = 0; i < int(frame.blobs.size()); ++i) {
    const AvatarBlob& blob = frame.blobs[i];
    // Filling with the colour and then keeping only the falloff's alpha (DestinationIn) gives the
    // same fading blob that paintAvatar gets from a gradient. The fill must come first.
    tinted_[i].fill(blob.color);
    {
      QPainter tint(&tinted_[i]);
      tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      tint.drawImage(0, 0, falloff_[i]);
    }
    // Whole pixels keep the blend a plain copy; the blobs drift a fifth
    // of a pixel a frame, too little to see the rounding.
    const double half = tinted_[i].width() / 2.0;
    painter.drawImage(QPoint(int(std::lround(blob.center.x() * dpr - half)), int(std::lround(blob.center.y() * dpr - half))),
                      tinted_[i]);
  }
  // The mask replaces paintAvatar's clip path. The mode is set back to SourceOver so the rim and
  // outline blend over the frame.
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  painter.drawImage(0, 0, mask_);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(0, 0, overlay_);
  return frame_;
}

// Owns the texture its image node shows; nodes die where the scene graph renders.
class AvatarNode : public QSGNode {
 public:
  // The image node does not own its texture; this node's unique_ptr does. As a child, the image
  // node is deleted with this node.
  explicit AvatarNode(QSGImageNode* image) : image(image) {
    image->setOwnsTexture(false);
    image->setFiltering(QSGTexture::Linear);
    appendChildNode(image);
  }
  // The image node is pointed at the new texture before reset deletes the old one.
  void show(QSGTexture* next) {
    image->setTexture(next);
    texture.reset(next);
  }
  QSGImageNode* image;
  std::unique_ptr<QSGTexture> texture;
};

VoiceAvatarPainter::VoiceAvatarPainter(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  time_ = now();
  // About 30 frames a second; the timer only starts once itemChange finds the item shown.
  ticks_.setInterval(33);
  connect(&ticks_, &QTimer::timeout, this, &VoiceAvatarPainter::tick);
}

void VoiceAvatarPainter::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // On a scene change it uses the window carried by the change. On a restart it jumps to the
  // present time rather than resuming from the stale time.
  if (change == ItemSceneChange) watch(value.window);
  if (change != ItemVisibleHasChanged && change != ItemSceneChange) return;
  const bool shown = isVisible() && (change == ItemSceneChange ? value.window != nullptr : window() != nullptr);
  if (shown && !ticks_.isActive()) {
    setTime(now());
    ticks_.start();
  } else if (!shown) {
    ticks_.stop();
  }
}

// The node is the scene graph's: it is forgotten wherever Qt may delete it
// without asking updatePaintNode (the item leaving the window, the window's
// scene graph going).
void VoiceAvatarPainter::watch(QQuickWindow* window) {
  // The old window's scene graph owns the node, so it is forgotten along with any pending tick.
  disconnect(syncing_);
  disconnect(invalidated_);
  node_ = nullptr;
  tickDue_ = false;
  if (!window) return;
  // Direct connections, because these signals come on the scene graph's thread while the GUI
  // thread is blocked.
  syncing_ = connect(window, &QQuickWindow::beforeSynchronizing, this, &VoiceAvatarPainter::synchronize,
                     Qt::DirectConnection);
  invalidated_ = connect(window, &QQuickWindow::sceneGraphInvalidated, this, [this] { node_ = nullptr; },
                         Qt::DirectConnection);
}

void VoiceAvatarPainter::releaseResources() {
  node_ = nullptr;
  QQuickItem::releaseResources();
}

// Two ticks within the same millisecond do nothing. Without a node, update() makes updatePaintNode
// create one; with a node, only the window is asked for a frame.
void VoiceAvatarPainter::tick() {
  const double t = now();
  if (t == time_) return;
  time_ = t;
  emit timeChanged();
  if (!node_) {
    update();
    return;
  }
  tickDue_ = true;
  window()->update();
}

// A pending tick is consumed once. Handing the texture to show gives the node ownership of it and
// frees the previous one.
void VoiceAvatarPainter::synchronize() {
  if (!tickDue_) return;
  tickDue_ = false;
  if (!node_ || !window()) return;
  const QImage& image = renderer_.frame(time_, width(), outline_, window()->effectiveDevicePixelRatio());
  node_->show(window()->createTextureFromImage(image));
}

void VoiceAvatarPainter::setTime(double t) {
  if (t == time_) return;
  time_ = t;
  emit timeChanged();
  // Unlike a tick, a time set from QML marks the item dirty.
  update();
}

void VoiceAvatarPainter::setOutline(const QColor& color) {
  if (color == outline_) return;
  outline_ = color;
  emit outlineChanged();
  update();
}

QSGNode* VoiceAvatarPainter::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<AvatarNode*>(old);
  // This pass draws the current time, so any tick still waiting for a sync is already covered.
  tickDue_ = false;
  // With no width or window, the node is deleted and null is returned. The rectangle below uses
  // the width for both sides, so the height is ignored.
  if (width() <= 0 || !window()) {
    delete node;
    node_ = nullptr;
    return nullptr;
  }
  if (!node) node = new AvatarNode(window()->createImageNode());
  const QImage& image = renderer_.frame(time_, width(), outline_, window()->effectiveDevicePixelRatio());
  node->show(window()->createTextureFromImage(image));
  node->image->setRect(QRectF(0, 0, width(), width()));
  node_ = node;
  return node;
}

double VoiceAvatarPainter::now() const { return avatarTime(QDateTime::currentMSecsSinceEpoch()); }

}  // namespace vesh::dashboard
