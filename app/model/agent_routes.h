// Each coding agent's configuration locations, which the notch and the
// dashboard's routes page list and open.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>

namespace vesh::app {

// One location: AgentRoutes::Route.
struct AgentRoute {
  Q_GADGET
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString symbol MEMBER symbol)
  Q_PROPERTY(QString path MEMBER path)
 public:
  QString name;    // the label shown
  QString symbol;  // a symbol name of the UI kit
  QString path;    // under the home folder, written with a leading "~"
  // For the views: AgentRoutes::open(path).
  Q_INVOKABLE void open() const;
  bool operator==(const AgentRoute&) const = default;
};

struct AgentRoutes {
  Q_GADGET
  Q_PROPERTY(QString brand MEMBER brand)
  Q_PROPERTY(QString id READ id)
  Q_PROPERTY(QVariantList routes READ routeValues)

 public:
  using Route = AgentRoute;

  QString brand;  // the UI kit's brand raw value: "claude", "codex", …
  QList<Route> routes;

  // The brand's display name: "Claude", "Codex", "Gemini", "Cursor",
  // "OpenCode", and "Agent" for any other.
  QString id() const;
  QVariantList routeValues() const;
  bool operator==(const AgentRoutes&) const = default;

  // The five agents' locations, in the order shown.
  static const QList<AgentRoutes>& all();
  static QVariantList allValues();

  // A leading "~" (alone or before "/") becomes the home folder.
  static QString expandedPath(const QString& path);

  // Opens a location: a folder in the file manager, a file shown selected in
  // its folder. Nothing happens when nothing is there.
  static void open(const QString& path);
};

}  // namespace vesh::app

Q_DECLARE_METATYPE(vesh::app::AgentRoutes)
Q_DECLARE_METATYPE(vesh::app::AgentRoute)
