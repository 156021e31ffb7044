// The card's tabs as the tab bar and the header show them: titles, symbols
// and the spring the selection pill moves with.
#pragma once

#include "app/kit/theme.h"
#include "app/notch/notch_types.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vesh::notch {

QString tabTitle(NotchTab tab);
QString tabSymbol(NotchTab tab);
// The selected tab draws the filled form of its symbol where one exists.
QString tabSymbol(NotchTab tab, bool selected);

// The selection's spring: response 0.3 s, damping fraction 0.82 (it
// overshoots a little before it rests).
const kit::Spring& selectionSpring();

class NotchTabs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList all READ all CONSTANT)  // Notch.NotchTab values in bar order
  Q_PROPERTY(vesh::kit::Spring spring READ spring CONSTANT)

 public:
  using QObject::QObject;
  QVariantList all() const;
  kit::Spring spring() const { return selectionSpring(); }
  Q_INVOKABLE QString title(int tab) const;
  Q_INVOKABLE QString symbol(int tab, bool selected) const;
};

}  // namespace vesh::notch
