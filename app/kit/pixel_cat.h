// The pixel cat: a 14 by 14 sprite whose frame is a pure function of
// the time, the agents' mood and the gaze, and the item that draws it.
#pragma once

#include "app/kit/cat_mood.h"

#include <QImage>
#include <QPoint>
#include <QQuickItem>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <bitset>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace vesh::kit {

inline constexpr int kCatSide = 14;
inline constexpr int kCatCells = kCatSide * kCatSide;
// The surface the squares may cover, in sprite pixels: two columns and one
// row of margin on each side leave room for the hop.
inline constexpr int kCatSurfaceWidth = 18;
inline constexpr int kCatSurfaceHeight = 16;

// Cell numbers (row * 14 + column) left open.
using CatCells = std::bitset<kCatCells>;

struct CatFrame {
  std::array<std::array<char, kCatSide>, kCatSide> rows{};  // 'X' drawn, '.' empty
  CatCells open;
  int dxTips = 0, dxCrown = 0, dxFace = 0, dy = 0;  // columns right, rows down
  bool hop = false;
  bool blinking = false;
  int twitch = 0;  // 0 none, 1 tips thinned, 2 tips folded

  bool operator==(const CatFrame&) const = default;
  // Whether cell (row, column) is drawn.
  bool lit(int row, int column) const {
    return rows[row][column] == 'X' && !open.test(row * kCatSide + column);
  }
};

// The eye cells for a gaze (x, y each -1, 0 or 1; another x counts as 0).
CatCells catEyes(QPoint gaze, bool blinking);
// The two arches of the hop's happy eyes.
CatCells catHappyEyes(bool raised);

// t: seconds since 2001-01-01 00:00 UTC (whole minutes fall on multiples of 60).
CatFrame catFrame(double t, CatMood mood, QPoint gaze);
// The earliest time after t at which the frame for this mood may change (the
// gaze aside): a pose of the hop, a blink's start or end, a twitch. Between
// the two the cat stands still, so nothing needs drawing.
double catNextChange(double t, CatMood mood);
// The squares of a frame, with `pixel` the side of one sprite pixel, in a
// surface whose origin is its top-left corner.
std::vector<QRectF> catSquares(const CatFrame& frame, double pixel);

// Seconds since 2001-01-01 00:00 UTC of a time in milliseconds since the
// Unix epoch.
double catTime(qint64 msSinceEpoch);

// The cat as a view. Its layout box is the resting sprite (14 by 14 pixels);
// the hop and the glow draw into the margin around it.
class PixelCat : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int mood READ mood WRITE setMood NOTIFY moodChanged)  // Cat.Mood
  Q_PROPERTY(QPoint gaze READ gaze WRITE setGaze NOTIFY gazeChanged)
  Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
  Q_PROPERTY(qreal pixel READ pixel WRITE setPixel NOTIFY pixelChanged)
  // Seconds since 2001-01-01 UTC for a still picture; NaN: the live clock.
  Q_PROPERTY(qreal fixedTime READ fixedTime WRITE setFixedTime NOTIFY fixedTimeChanged)
  // Whether frames are being made (for tests and benchmarks).
  Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)

 public:
  explicit PixelCat(QQuickItem* parent = nullptr);

  int mood() const { return static_cast<int>(mood_); }
  QPoint gaze() const { return gaze_; }
  bool paused() const { return paused_; }
  qreal pixel() const { return pixel_; }
  qreal fixedTime() const { return fixedTime_; }
  bool ticking() const { return timer_.isActive(); }
  const CatFrame& frame() const { return frame_; }
  // How many distinct frames have been drawn since the item was made.
  int framesDrawn() const { return framesDrawn_; }

  void setMood(int mood);
  void setGaze(QPoint gaze);
  void setPaused(bool paused);
  void setPixel(qreal pixel);
  void setFixedTime(qreal t);

  // The live clock in milliseconds since the Unix epoch; tests pin it.
  void setClock(std::function<qint64()> clock);

  static constexpr int kFrameIntervalMs = 34;  // never faster than 30 a second
  // Whether a tick is due (for tests and benchmarks): between the cat's
  // changes none is, however long the wait.
  int nextTickMs() const { return timer_.isActive() ? timer_.remainingTime() : -1; }
  static constexpr double kGlowSigma = 1.5;     // points; a glow of radius 3

  // The picture of a frame: squares filled in the cat's green over their glow,
  // at `scale` device pixels per point, covering surfaceRect(pixel).
  static QImage render(const CatFrame& frame, double pixel, double scale);
  // Where the surface and its glow lie, relative to the layout box.
  static QRectF surfaceRect(double pixel);

 signals:
  void moodChanged();
  void gazeChanged();
  void pausedChanged();
  void pixelChanged();
  void fixedTimeChanged();
  void tickingChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void componentComplete() override;

 private:
  void tick();
  void scheduleTick();   // the timer set for the cat's next change
  void refresh();        // the frame at the current frame time
  void updateTicking();
  double liveTime() const;

  CatMood mood_ = CatMood::Idle;
  QPoint gaze_;
  bool paused_ = false;
  qreal pixel_ = 1.3;
  qreal fixedTime_ = std::numeric_limits<qreal>::quiet_NaN();
  double time_ = 0;  // the frame time in use: held while paused
  CatFrame frame_;
  bool dirty_ = true;  // the texture is behind frame_ or the size
  int framesDrawn_ = 0;
  QTimer timer_;
  QMetaObject::Connection windowVisible_;
  std::function<qint64()> clock_;
};

}  // namespace vesh::kit
