/*
 * Supplies the appearance picker's fixed content. The tiles come from a static table in its order,
 * each packed with the enum as an int and its raw string. The chart heights are two constant lists
 * chosen by one flag.
 */
#include "app/dashboard/settings/theme_picker.h"

#include "app/model/choices.h"

#include <QVariantMap>

namespace vesh::dashboard {

QVariantList ThemeTiles::tiles() const {
  struct Tile {
    app::Appearance appearance;
    const char* name;
    const char* description;
  };
  // The order here is the order in which the tiles are listed.
  static constexpr Tile kTiles[] = {
      {app::Appearance::Classic, "Classic", "Black and white, with a warm charcoal accent."},
      {app::Appearance::Blue, "Blue", "Midnight and navy over cool neutrals."},
      {app::Appearance::Plum, "Plum", "Deep plum and lilac over soft neutrals."},
  };
  QVariantList list;
  for (const Tile& tile : kTiles)
    list.append(QVariantMap{{QStringLiteral("appearance"), static_cast<int>(tile.appearance)},
                            {QStringLiteral("raw"), app::rawValue(tile.appearance)},
                            {QStringLiteral("name"), QString::fromUtf8(tile.name)},
                            {QStringLiteral("description"), QString::fromUtf8(tile.description)}});
  return list;
}

// Nothing is derived from the theme; highlight only chooses between the two constant six-value
// lists.
QVariantList ThemeTiles::chartValues(bool highlight) const {
  if (highlight) return {0.8, 0.62, 0.68, 0.4, 0.46, 0.15};
  return {0.7, 0.5, 0.75, 0.35, 0.55, 0.3};
}

}  // namespace vesh::dashboard
