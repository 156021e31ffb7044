// The cards' rules for QML.
#pragma once

#include "app/dashboard/usage/usage_cards.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vesh::dashboard {

class UsageCards : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // The hovered index when it names one of the card's own points, else -1.
  Q_INVOKABLE int activeIndex(int hovered, int pointCount) const {
    return dashboard::activeIndex(hovered < 0 ? std::nullopt : std::optional<int>(hovered), pointCount).value_or(-1);
  }
  // {bad, symbol, text} of the change chip.
  Q_INVOKABLE QVariantMap chip(double value) const {
    const ChipLook look = chipLook(value);
    return {{QStringLiteral("bad"), look.bad},
            {QStringLiteral("symbol"), look.up ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down")},
            {QStringLiteral("text"), look.text}};
  }
};

}  // namespace vesh::dashboard
