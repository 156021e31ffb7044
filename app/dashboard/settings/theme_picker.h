// The appearance tiles: each appearance's name and description, and the
// values of the miniature's two charts.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vesh::dashboard {

class ThemeTiles : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // [{appearance (the model's value), raw, name, description}] in order.
  Q_PROPERTY(QVariantList tiles READ tiles CONSTANT)

 public:
  using QObject::QObject;
  QVariantList tiles() const;
  // The six heights (fractions from the top) of a miniature chart.
  Q_INVOKABLE QVariantList chartValues(bool highlight) const;
};

}  // namespace vesh::dashboard
