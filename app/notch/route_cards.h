// The notch's routes tab: one card per agent, at most one open, each open
// card's locations looked up on disk every time it is drawn.
#pragma once

#include "app/kit/theme.h"
#include "app/model/agent_routes.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vesh::notch {

struct RouteTile {
  Q_GADGET
  QML_VALUE_TYPE(routeTile)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
  Q_PROPERTY(QString path MEMBER path CONSTANT)  // as written, with "~"
  Q_PROPERTY(bool exists MEMBER exists CONSTANT)
 public:
  QString name;
  QString symbol;
  QString path;
  bool exists = false;
  bool operator==(const RouteTile&) const = default;
};

struct RouteCard {
  Q_GADGET
  QML_VALUE_TYPE(routeCard)
  Q_PROPERTY(QString brand MEMBER brand CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(bool expanded MEMBER expanded CONSTANT)
  Q_PROPERTY(QVariantList tiles READ tileValues CONSTANT)  // RouteTile; empty while closed
 public:
  QString brand;  // raw brand value, "claude"
  QString name;   // display name, the card's identity
  bool expanded = false;
  QList<RouteTile> tiles;
  QVariantList tileValues() const;
  bool operator==(const RouteCard&) const = default;
};

// The open agent after a click on `clicked`'s header: closes it when it is
// the open one, else opens it (and so closes any other). Empty: none open.
QString toggledAgent(const QString& open, const QString& clicked);

// Whether something is at a "~" path now.
bool routeExists(const QString& path);

QList<RouteCard> routeCards(const QList<app::AgentRoutes>& agents, const QString& open);

// The tint of an agent's folders.
QColor routeTint(const QString& brand, const kit::ThemePalette& palette);

// The cards as a list whose rows stay put: opening, closing and looking at
// the disk again change rows in place, so their views keep their state.
class RouteCardsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString openAgent READ openAgent WRITE setOpenAgent NOTIFY openAgentChanged)

 public:
  enum Role { Brand = Qt::UserRole + 1, Name, Expanded, Tiles };

  explicit RouteCardsModel(QObject* parent = nullptr);

  QString openAgent() const { return openAgent_; }
  void setOpenAgent(const QString& agent);
  const QList<RouteCard>& cards() const { return cards_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Looks at the disk again.
  Q_INVOKABLE void recheck();
  Q_INVOKABLE QString toggled(const QString& open, const QString& clicked) const {
    return toggledAgent(open, clicked);
  }
  Q_INVOKABLE QColor tint(const QString& brand, const vesh::kit::ThemePalette& palette) const {
    return routeTint(brand, palette);
  }
  // Opens a location that exists; false for one that does not.
  Q_INVOKABLE bool open(const QString& path) const;

  // Seam for tests: the agents shown.
  void setAgents(QList<app::AgentRoutes> agents);

 signals:
  void openAgentChanged();

 private:
  QList<app::AgentRoutes> agents_;
  QString openAgent_;
  QList<RouteCard> cards_;
};

}  // namespace vesh::notch

Q_DECLARE_METATYPE(vesh::notch::RouteTile)
Q_DECLARE_METATYPE(vesh::notch::RouteCard)
