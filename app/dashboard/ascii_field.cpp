/*
 * Computes a fixed grid of character-ramp levels from a smooth wave pattern over a given size, and
 * paints it as tinted glyphs. paint() rebuilds the grid from size() on every draw, so a resize or
 * tint change only needs update(), which the constructor's connections and setTint request. Each
 * glyph's alpha combines the tint, asciiOpacity of its level and the column's asciiMask fade.
 */
#include "app/dashboard/ascii_field.h"

#include "app/kit/theme.h"

#include <QPainter>
#include <QStaticText>

#include <cmath>

namespace vesh::dashboard {

AsciiGrid asciiGrid(QSizeF size) {
  const double w = std::max(0.0, size.width()), h = std::max(0.0, size.height());
  AsciiGrid grid;
  // The +1 counts a partial cell at the far edge as a whole one: a 20-wide field gives int(20 / 7)
  // + 1 = 3 columns.
  grid.columns = int(w / kAsciiCellWidth) + 1;
  grid.rows = int(h / kAsciiCellHeight) + 1;
  grid.levels.resize(grid.columns * grid.rows);
  // Dividing by at least 1 keeps a zero-size field from dividing by zero; its single cell gets nx
  // = ny = 0.
  const double W = std::max(w, 1.0), H = std::max(h, 1.0);
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.columns; ++c) {
      const double nx = c * kAsciiCellWidth / W, ny = r * kAsciiCellHeight / H;
      const double b = std::sin(26 * nx + 2.2 * std::sin(2.6 * ny + 5 * nx));
      // The cosine-times-b product is in -1..1, so the shifted base and its power stay in 0..1 and
      // v * 9 rounds to a level 0..9; the clamp guards rounding.
      const double v = std::pow(0.5 * std::cos(6.5 * ny - 4 * nx) * b + 0.5, 1.35);
      grid.levels[r * grid.columns + c] = quint8(std::clamp(std::lround(v * 9), 0L, 9L));
    }
  return grid;
}

double asciiOpacity(int level) { return 0.18 + 0.5 * level / 9.0; }

double asciiMask(double f) {
  if (f <= 0.5 || f >= 0.86) return 0;
  // Linear ramp, e.g. f = 0.57 gives 0.07 / 0.14 = 0.5.
  if (f < 0.64) return (f - 0.5) / 0.14;
  if (f <= 0.74) return 1;
  // Falling ramp, e.g. f = 0.80 gives 0.06 / 0.12 = 0.5.
  return (0.86 - f) / 0.12;
}

AsciiField::AsciiField(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
  connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void AsciiField::setTint(const QColor& tint) {
  if (tint == tint_) return;
  tint_ = tint;
  emit tintChanged();
  update();
}

void AsciiField::paint(QPainter* painter) {
  const AsciiGrid grid = asciiGrid(size());
  QFont font = kit::Theme::instance()->mono(10, QFont::Medium);
  painter->setFont(font);
  // Each glyph is laid out once per drawing and placed in every cell.
  QStaticText glyphs[kAsciiRampSize];
  // Starts at 1 because level 0 is skipped when drawing, so its glyph is never prepared.
  for (int i = 1; i < kAsciiRampSize; ++i) {
    glyphs[i].setText(QString(QChar(kAsciiRamp[i])));
    glyphs[i].setTextFormat(Qt::PlainText);
    glyphs[i].prepare(QTransform(), font);
  }
  const double w = std::max(width(), 1.0);
  for (int c = 0; c < grid.columns; ++c) {
    // The mask depends only on the column's centre, so columns outside the fade band are skipped
    // whole.
    const double mask = asciiMask((c + 0.5) * kAsciiCellWidth / w);
    if (mask <= 0) continue;
    for (int r = 0; r < grid.rows; ++r) {
      const int k = grid.level(r, c);
      if (k <= 0) continue;
      const QSizeF s = glyphs[k].size();
      QColor color = tint_;
      // Three factors multiply, e.g. tint alpha 1, level 9 (0.68) and mask 0.5 give 0.34.
      color.setAlphaF(tint_.alphaF() * asciiOpacity(k) * mask);
      painter->setPen(color);
      // Centres the glyph in its cell using the prepared text's measured size.
      painter->drawStaticText(QPointF((c + 0.5) * kAsciiCellWidth - s.width() / 2,
                                      (r + 0.5) * kAsciiCellHeight - s.height() / 2),
                              glyphs[k]);
    }
  }
}

}  // namespace vesh::dashboard
