// The routes page's list of agents and its existence check.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vesh::dashboard {

// A file or folder at the path, with "~" as the home folder.
bool routeExists(const QString& path);

class RouteChecks : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE bool exists(const QString& path) const { return routeExists(path); }
  // The agents and their routes, read anew on each call.
  Q_INVOKABLE QVariantList agents() const;
};

}  // namespace vesh::dashboard
