/*
 * Draws a pixel-art cat as a QQuickItem that animates from the wall clock. catFrame() turns a
 * time, a mood and a gaze into a CatFrame holding sprite rows, lit eye cells, offsets and hop and
 * blink flags. catSquares() turns that frame into squares of pixel size, and render() paints them
 * over a blurred green glow into one image, which becomes the item's texture. Instead of ticking
 * every frame, the item asks catNextChange() for the next moment the pose can change and arms a
 * single-shot timer for it. The timer runs only while the item is complete, unpaused, without a
 * fixed time and shown in a visible window, and updatePaintNode() re-renders only when dirty_ is
 * set.
 */
#include "app/kit/pixel_cat.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <span>
#include <string_view>

namespace vesh::kit {
namespace {

// The base sprite, one string per row with 'X' for a set cell; each frame starts from a copy of
// these rows and changes only some of them.
constexpr std::string_view kRows[kCatSide] = {
    ".XX........XX.", ".XXX......XXX.", ".XXX......XXX.", ".XXXX....XXXX.", ".XXXXXXXXXXXX.",
    ".XXXXXXXXXXXX.", "XXXXXXXXXXXXXX", "XXXXXXXXXXXXXX", "XXXXXXXXXXXXXX", "XXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXX", ".XXXXXXXXXXXX.", ".XXXXXXXXXXXX.", "..XXXXXXXXXX..",
};

// One pose of the hop. From `time` seconds into the minute, rows 0–1 shift sideways by dxTips,
// rows 2–5 by dxCrown and the rest by dxFace, while the whole sprite moves down by dy (up when
// negative).
struct Keyframe {
  double time;
  int dxTips, dxCrown, dxFace, dy;
};

// The hop at the top of every minute; each pose holds until the next.
constexpr Keyframe kHop[] = {
    {0.00, 0, 0, 0, 0},     {0.03, 1, 0, 0, 0},    {0.06, 1, 1, 0, 0},    {0.10, 2, 2, 2, 0},
    {0.15, 2, 2, 2, -1},    {0.17, 1, 1, 0, -1},   {0.21, 0, 0, 0, -1},   {0.23, -1, -1, -1, -1},
    {0.31, -1, -1, -1, 0},  {0.36, -1, 0, 0, 1},   {0.40, 1, 1, 1, 1},    {0.46, 1, 0, 0, -1},
    {0.56, 0, 0, 0, 0},     {0.63, -1, 0, 0, 0},   {0.68, 0, 0, 0, 0},
};

// The hop lasts the first 0.7 s of each minute; after the last keyframe at 0.68 the rest pose
// holds until 0.7.
constexpr double kHopLength = 0.7;
// 2001-01-01 00:00 UTC in seconds since the Unix epoch.
constexpr double kReferenceEpoch = 978307200.0;
const QColor kGreen(61, 220, 132);

// Copies the cells over the start of the row; a shorter string would leave the rest of the row as
// it was.
void setRow(std::array<char, kCatSide>& row, std::string_view cells) { std::copy(cells.begin(), cells.end(), row.begin()); }

void open(CatCells& cells, int row, int column) {
  // A vertical gaze beyond ±1 could push the eyes off the sprite.
  if (row < 0 || row >= kCatSide || column < 0 || column >= kCatSide) return;
  // Cells are indexed row by row: with 14 columns, row 7 column 3 is index 7·14 + 3 = 101.
  cells.set(row * kCatSide + column);
}

// Three box blurs in a row come close to a Gaussian of the given sigma.
void blurAlpha(QImage& image, double sigma) {
  // Three boxes of width w blur like a Gaussian of variance (w² - 1) / 4.
  const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  const int w = image.width(), h = image.height();
  std::vector<int> line(std::max(w, h)), out(std::max(w, h));
  // One box pass over `line`: a running sum of the window from i − r to i + r, always divided by
  // the full width 2r + 1, with cells past either edge counting as zero. Results go to `out`
  // first, so the sum keeps reading the values from before this pass.
  auto pass = [&](int length) {
    int sum = 0;
    for (int i = 0; i <= radius && i < length; ++i) sum += line[i];  // transparent beyond the edges
    for (int i = 0; i < length; ++i) {
      out[i] = sum / (2 * radius + 1);
      const int enter = i + radius + 1, leave = i - radius;
      if (enter < length) sum += line[enter];
      if (leave >= 0) sum -= line[leave];
    }
    std::copy(out.begin(), out.begin() + length, line.begin());
  };
  // Rows first, then columns. Only alpha is kept and the colour channels are zeroed, since
  // render() uses the glow image only through its alpha.
  for (int y = 0; y < h; ++y) {
    auto* px = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = qAlpha(px[x]);
    for (int k = 0; k < 3; ++k) pass(w);
    for (int x = 0; x < w; ++x) px[x] = qRgba(0, 0, 0, line[x]);
  }
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) line[y] = qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
    for (int k = 0; k < 3; ++k) pass(h);
    for (int y = 0; y < h; ++y) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(0, 0, 0, line[y]);
  }
}

// Three sigmas of room for the glow on every side of the sprite, in item units.
double glowMargin() { return PixelCat::kGlowSigma * 3; }

}  // namespace

CatCells catEyes(QPoint gaze, bool blinking) {
  // Eye columns for each horizontal gaze: -1 looks left, 1 looks right, and any other x looks
  // ahead.
  static constexpr int ahead[] = {3, 4, 9, 10}, left[] = {2, 8, 9}, right[] = {4, 5, 11};
  const std::span<const int> columns = gaze.x() == -1 ? std::span<const int>(left)
                                       : gaze.x() == 1 ? std::span<const int>(right)
                                                       : std::span<const int>(ahead);
  CatCells cells;
  const int y = gaze.y();
  // Eyes span rows 7 to 9 shifted by gaze.y, and a blink keeps only the bottom row. With gaze (0,
  // 1), open eyes fill rows 8 to 10 in columns 3, 4, 9 and 10.
  for (int row = blinking ? y + 9 : y + 7; row <= y + 9; ++row)
    for (int column : columns) open(cells, row, column);
  return cells;
}

CatCells catHappyEyes(bool raised) {
  // A ^ shape per eye: the inner columns on row r, the outer ones a row lower; raised lifts both
  // by one row.
  const int r = raised ? 6 : 7;
  CatCells cells;
  for (int column : {3, 4, 9, 10}) open(cells, r, column);
  for (int column : {2, 5, 8, 11}) open(cells, r + 1, column);
  return cells;
}

CatFrame catFrame(double t, CatMood mood, QPoint gaze) {
  CatFrame frame;
  for (int i = 0; i < kCatSide; ++i) setRow(frame.rows[i], kRows[i]);
  const double s = std::fmod(t, 60.0);
  if (s < kHopLength) {
    frame.hop = true;
    // Scans the keyframes from the last one back and takes the first that starts at or before s.
    // For s = 0.12 that is the 0.10 pose.
    for (auto it = std::rbegin(kHop); it != std::rend(kHop); ++it) {
      if (it->time > s) continue;
      frame.dxTips = it->dxTips;
      frame.dxCrown = it->dxCrown;
      frame.dxFace = it->dxFace;
      frame.dy = it->dy;
      break;
    }
    // During the hop, happy eyes sit low for the first 0.02 s and are raised for the rest; blink,
    // twitch and gaze are not applied.
    frame.open = catHappyEyes(s >= 0.02);
    return frame;
  }
  // A blink during the first 0.17 s of every six seconds.
  frame.blinking = std::fmod(t, 6.0) < 0.17;
  if (mood != CatMood::Idle) {
    // The top row twitches in two steps of 0.05 s each, at the start of every 2.6 s period when
    // working and every 1.2 s period in the other non-idle mood.
    const double h = std::fmod(t, mood == CatMood::Working ? 2.6 : 1.2);
    frame.twitch = h < 0.05 ? 1 : h < 0.1 ? 2 : 0;
  }
  if (frame.twitch == 1) setRow(frame.rows[0], ".X..........X.");
  if (frame.twitch == 2) setRow(frame.rows[0], "..............");
  // In the needs-you mood, row 11's edge cells also fill for as long as the twitch lasts.
  if (frame.twitch != 0 && mood == CatMood::NeedsYou) setRow(frame.rows[11], "XXXXXXXXXXXXXX");
  frame.open = catEyes(gaze, frame.blinking);
  return frame;
}

double catNextChange(double t, CatMood mood) {
  // The next time after t of a boundary repeating every `period` seconds at
  // `offset` into it.
  auto next = [t](double period, double offset) {
    // Strictly after t: period 6, offset 0.17 and t = 13 give start 12.17, which is not after 13,
    // so the result is 18.17.
    const double start = std::floor(t / period) * period + offset;
    return start > t ? start : start + period;
  };
  // The candidates are every time a pose or eye state can switch; some may bring no visible
  // change, and refresh() then skips the redraw.
  double soonest = next(60.0, 0.0);  // the next hop starts
  auto consider = [&](double at) { soonest = std::min(soonest, at); };
  for (const Keyframe& key : kHop) consider(next(60.0, key.time));
  consider(next(60.0, 0.02));  // the happy eyes rise
  consider(next(60.0, kHopLength));
  consider(next(6.0, 0.0));
  consider(next(6.0, 0.17));
  if (mood != CatMood::Idle) {
    const double period = mood == CatMood::Working ? 2.6 : 1.2;
    // Twitch steps begin at 0, 0.05 and 0.1 into each period.
    for (double offset : {0.0, 0.05, 0.1}) consider(next(period, offset));
  }
  return soonest;
}

std::vector<QRectF> catSquares(const CatFrame& frame, double pixel) {
  std::vector<QRectF> squares;
  squares.reserve(kCatCells);
  for (int i = 0; i < kCatSide; ++i) {
    // The three row bands shift by their own dx, which is non-zero only during a hop.
    const int dx = i < 2 ? frame.dxTips : i < 6 ? frame.dxCrown : frame.dxFace;
    // Each lit cell becomes a square offset two cells right and one down. surfaceRect starts two
    // cells left and one up to match, so negative shifts stay inside the image; at pixel 3, cell
    // (0, 1) with no shift is drawn at (9, 3).
    for (int j = 0; j < kCatSide; ++j)
      if (frame.lit(i, j)) squares.emplace_back(pixel * (j + dx + 2), pixel * (i + frame.dy + 1), pixel, pixel);
  }
  return squares;
}

// Seconds since kReferenceEpoch; the minute, six-second and twitch cycles are all measured from
// that point.
double catTime(qint64 msSinceEpoch) { return double(msSinceEpoch) / 1000.0 - kReferenceEpoch; }

// ---- the item

PixelCat::PixelCat(QQuickItem* parent) : QQuickItem(parent) {
  // Without ItemHasContents, updatePaintNode is never called.
  setFlag(ItemHasContents);
  setImplicitSize(kCatSide * pixel_, kCatSide * pixel_);
  timer_.setTimerType(Qt::PreciseTimer);
  // Single-shot, because each tick schedules the next one itself.
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &PixelCat::tick);
  // Gives a frame to draw before the timer ever starts.
  time_ = liveTime();
  frame_ = catFrame(time_, mood_, gaze_);
  // Made with a parent already in a window: the base class saw that scene change.
  if (window()) windowVisible_ = connect(window(), &QWindow::visibleChanged, this, &PixelCat::updateTicking);
}

void PixelCat::setMood(int mood) {
  // Moods outside 0 to 2 are clamped, so 5 becomes mood 2.
  const auto value = static_cast<CatMood>(std::clamp(mood, 0, 2));
  if (value == mood_) return;
  mood_ = value;
  // Twitches come and go with the mood: a running cat takes the time of now
  // and waits for its next change afresh.
  if (timer_.isActive()) tick();
  else refresh();
  emit moodChanged();
}

void PixelCat::setGaze(QPoint gaze) {
  if (gaze == gaze_) return;
  gaze_ = gaze;
  refresh();
  emit gazeChanged();
}

void PixelCat::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  updateTicking();
  emit pausedChanged();
}

void PixelCat::setPixel(qreal pixel) {
  // Rejects zero, negative and NaN sizes.
  if (!(pixel > 0) || pixel == pixel_) return;
  pixel_ = pixel;
  setImplicitSize(kCatSide * pixel_, kCatSide * pixel_);
  // The frame itself is unchanged, only its size, so dirty_ is set directly rather than through
  // refresh(), which would find equal frames.
  dirty_ = true;
  update();
  emit pixelChanged();
}

void PixelCat::setFixedTime(qreal t) {
  // NaN never equals NaN, so a pair of NaNs needs its own check to count as no change.
  if (t == fixedTime_ || (std::isnan(t) && std::isnan(fixedTime_))) return;
  fixedTime_ = t;
  // A fixed time shows that moment. Clearing it with NaN goes back to the clock, unless paused, in
  // which case the last time shown stays.
  if (!std::isnan(t)) time_ = t;
  else if (!paused_) time_ = liveTime();
  refresh();
  // Stops the timer while a time is fixed and restarts it once cleared.
  updateTicking();
  emit fixedTimeChanged();
}

// An empty function makes liveTime() read the system clock again.
void PixelCat::setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

double PixelCat::liveTime() const {
  return catTime(clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch());
}

void PixelCat::tick() {
  time_ = liveTime();
  refresh();
  scheduleTick();
}

void PixelCat::scheduleTick() {
  // A millisecond past the change, so the tick lands on the new pose.
  const double wait = (catNextChange(time_, mood_) - time_) * 1000.0 + 1.0;
  // The wait is kept between kFrameIntervalMs and one minute; a change 0.33 s ahead gives 331 ms,
  // if that is above the floor.
  timer_.start(int(std::clamp(std::ceil(wait), double(kFrameIntervalMs), 60'000.0)));
}

void PixelCat::refresh() {
  CatFrame next = catFrame(time_, mood_, gaze_);
  // An equal frame means nothing to redraw, so ticks that change nothing visible cost no render.
  if (next == frame_) return;
  frame_ = next;
  dirty_ = true;
  update();
}

void PixelCat::updateTicking() {
  // The item and its window must both be visible, and QML must have finished building the item.
  const bool shown = isVisible() && window() && window()->isVisible();
  const bool run = !paused_ && std::isnan(fixedTime_) && shown && isComponentComplete();
  // Already in the wanted state, so no signal is sent.
  if (run == timer_.isActive()) return;
  if (run) {
    tick();  // straight to the pose of now, then on at the next change
  } else {
    timer_.stop();
  }
  emit tickingChanged();
}

void PixelCat::componentComplete() {
  QQuickItem::componentComplete();
  updateTicking();
}

void PixelCat::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // Moving to another window re-binds the visibility signal, so ticking follows the window the
  // item is in now.
  if (change == ItemSceneChange) {
    disconnect(windowVisible_);
    if (value.window)
      windowVisible_ = connect(value.window, &QWindow::visibleChanged, this, &PixelCat::updateTicking);
    dirty_ = true;  // a new window needs its own texture
  }
  if (change == ItemSceneChange || change == ItemVisibleHasChanged) updateTicking();
  if (change == ItemDevicePixelRatioHasChanged) {
    dirty_ = true;
    update();
  }
}

// Covers the sprite, room for shifts of two cells left and one up, and the glow margin on every
// side, in item units and relative to the item's origin.
QRectF PixelCat::surfaceRect(double pixel) {
  const double g = glowMargin();
  return QRectF(-2 * pixel - g, -pixel - g, kCatSurfaceWidth * pixel + 2 * g, kCatSurfaceHeight * pixel + 2 * g);
}

QImage PixelCat::render(const CatFrame& frame, double pixel, double scale) {
  const QRectF area = surfaceRect(pixel);
  // The image size in device pixels, rounded up.
  const QSize size(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  // Winding fill keeps every square filled, even where two overlap.
  for (const QRectF& square : catSquares(frame, pixel)) path.addRect(square);

  auto draw = [&](QImage& image, const QColor& color) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales to device pixels, then shifts by the glow margin so the blur has room on every side.
    painter.scale(scale, scale);
    painter.translate(glowMargin(), glowMargin());
    painter.fillPath(path, color);
  };
  QImage glow(size, QImage::Format_ARGB32_Premultiplied);
  glow.fill(Qt::transparent);
  draw(glow, Qt::black);
  // The sigma is scaled as well, so the glow keeps its size in item units at any device pixel
  // ratio.
  blurAlpha(glow, kGlowSigma * scale);

  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.drawImage(0, 0, glow);
    // SourceIn keeps the blurred alpha and swaps its colour for half-opaque green; the sharp
    // sprite is then painted over it in full green.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QColor half = kGreen;
    half.setAlphaF(0.5);
    painter.fillRect(image.rect(), half);
  }
  draw(image, kGreen);
  return image;
}

QSGNode* PixelCat::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    // The first call, or the first after a new window: a fresh node, which must get a first
    // render.
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    dirty_ = true;
  }
  if (dirty_) {
    const double scale = window()->effectiveDevicePixelRatio();
    // Rendered at the window's device pixel ratio, while the node's rect below stays in item
    // units.
    node->setTexture(window()->createTextureFromImage(render(frame_, pixel_, scale)));
    // Counts actual renders, not calls to updatePaintNode.
    ++framesDrawn_;
    dirty_ = false;
  }
  // Set on every call, so the texture follows pixel_ and extends past the item's bounds by the
  // glow and shift margins.
  node->setRect(surfaceRect(pixel_));
  return node;
}

}  // namespace vesh::kit
