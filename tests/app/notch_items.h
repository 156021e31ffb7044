// Items of the notch's pages found by object name, visible or not, for the
// tests that drive the notch's views.
#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

namespace notch_items {

// The first item of that name under `from`, itself included, in tree order.
inline QQuickItem* find(QQuickItem* from, const QString& name) {
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems())
    if (QQuickItem* found = find(child, name)) return found;
  return nullptr;
}

// Every session card under `from`, in tree order.
inline void cards(QQuickItem* from, QList<QQuickItem*>& out) {
  if (from->objectName() == QStringLiteral("sessionCard")) out << from;
  for (QQuickItem* child : from->childItems()) cards(child, out);
}

}  // namespace notch_items
