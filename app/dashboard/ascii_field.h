// The static field of text characters behind the overview's banner: a pure
// grid of ramp levels for a size, and the item that paints it.
#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesh::dashboard {

// From lightest to densest; level 0 (the space) is never drawn.
inline constexpr char16_t kAsciiRamp[] = u" .\u00B7:-=+*#%";
inline constexpr int kAsciiRampSize = 10;
inline constexpr double kAsciiCellWidth = 7;
inline constexpr double kAsciiCellHeight = 11;

struct AsciiGrid {
  int columns = 0;
  int rows = 0;
  QList<quint8> levels;  // row by row, each 0 to 9
  int level(int row, int column) const { return levels[row * columns + column]; }
};

// Whole cells of 7×11 counted at both ends, so a 0×0 field still has one.
AsciiGrid asciiGrid(QSizeF size);
// The opacity of a ramp level's glyph: 0.18 for the space up to 0.68.
double asciiOpacity(int level);
// The field fades in from the middle of the banner: clear to 50 % of the
// width, full from 64 % to 74 %, clear again from 86 %.
double asciiMask(double fraction);

class AsciiField : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
 public:
  explicit AsciiField(QQuickItem* parent = nullptr);
  QColor tint() const { return tint_; }
  void setTint(const QColor& tint);
  void paint(QPainter* painter) override;

 signals:
  void tintChanged();

 private:
  QColor tint_;
};

}  // namespace vesh::dashboard
