/*
 * Builds the routes tab's cards from the agent list and the name of the open agent, and holds them
 * in a list model. routeCards makes a fresh card list each time, filling tiles only for the open
 * card and checking each tile's path on disk as it does. recheck compares that fresh list with the
 * held one row by row, so only changed cards emit dataChanged. setAgents instead resets the whole
 * model.
 */
#include "app/notch/route_cards.h"

#include <QFileInfo>

namespace vesh::notch {

QVariantList RouteCard::tileValues() const {
  QVariantList list;
  for (const RouteTile& tile : tiles) list.append(QVariant::fromValue(tile));
  return list;
}

// Clicking the open agent again yields an empty name, which routeCards reads as no card open.
QString toggledAgent(const QString& open, const QString& clicked) { return open == clicked ? QString() : clicked; }

bool routeExists(const QString& path) {
  // A dangling link counts as missing: there is nothing to open behind it.
  return QFileInfo::exists(app::AgentRoutes::expandedPath(path));
}

QList<RouteCard> routeCards(const QList<app::AgentRoutes>& agents, const QString& open) {
  QList<RouteCard> cards;
  for (const app::AgentRoutes& agent : agents) {
    // An empty open name never matches, even for an agent whose id is empty.
    RouteCard card{agent.brand, agent.id(), !open.isEmpty() && agent.id() == open, {}};
    if (card.expanded)
      for (const app::AgentRoute& route : agent.routes)
        card.tiles.append({route.name, route.symbol, route.path, routeExists(route.path)});
    cards.append(card);
  }
  return cards;
}

QColor routeTint(const QString& brand, const kit::ThemePalette& palette) {
  const kit::Theme* theme = kit::Theme::instance();
  if (brand == u"claude") return theme->claude;
  if (brand == u"codex") return theme->codex;
  if (brand == u"gemini") return theme->gemini;
  // These two brands share one mid grey; any other unlisted brand takes the palette's secondary
  // ink.
  if (brand == u"cursor" || brand == u"opencode") return QColor::fromRgbF(0.6f, 0.6f, 0.6f);
  return palette.ink2;
}

RouteCardsModel::RouteCardsModel(QObject* parent)
    : QAbstractListModel(parent), agents_(app::AgentRoutes::all()), cards_(routeCards(agents_, openAgent_)) {}

void RouteCardsModel::setOpenAgent(const QString& agent) {
  if (openAgent_ == agent) return;
  openAgent_ = agent;
  emit openAgentChanged();
  recheck();
}

void RouteCardsModel::recheck() {
  QList<RouteCard> next = routeCards(agents_, openAgent_);
  for (int i = 0; i < next.size(); ++i) {
    // Rows are compared by index: agents_ only changes in setAgents, which remakes cards_, so both
    // lists have one row per agent.
    if (cards_[i] == next[i]) continue;
    cards_[i] = next[i];
    emit dataChanged(index(i), index(i));
  }
}

int RouteCardsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cards_.size()); }

QVariant RouteCardsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const RouteCard& card = cards_[index.row()];
  switch (role) {
    case Brand: return card.brand;
    case Name: return card.name;
    case Expanded: return card.expanded;
    case Tiles: return card.tileValues();
    default: return {};
  }
}

QHash<int, QByteArray> RouteCardsModel::roleNames() const {
  return {{Brand, "brand"}, {Name, "name"}, {Expanded, "expanded"}, {Tiles, "tiles"}};
}

bool RouteCardsModel::open(const QString& path) const {
  // The path is checked again here, since the disk may have changed after the tile was built.
  if (!routeExists(path)) return false;
  app::AgentRoutes::open(path);
  return true;
}

void RouteCardsModel::setAgents(QList<app::AgentRoutes> agents) {
  beginResetModel();
  agents_ = std::move(agents);
  cards_ = routeCards(agents_, openAgent_);
  endResetModel();
}

}  // namespace vesh::notch
