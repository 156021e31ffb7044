// The overview's notch card: the three answer keys as this desktop has them,
// and whether they can work here at all.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vesh::dashboard {

struct NotchShortcut {
  QString keys;
  QString label;
};

// Allow, always allow, deny: the keys the notch grabs while it asks.
QList<NotchShortcut> notchShortcuts();

class NotchCardRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)  // [{keys, label}]
  // "Ctrl+Alt+Y": the illustration's two answers.
  Q_PROPERTY(QString allowKeys READ allowKeys CONSTANT)
  Q_PROPERTY(QString denyKeys READ denyKeys CONSTANT)
  Q_PROPERTY(bool hotKeysAvailable READ hotKeysAvailable CONSTANT)
 public:
  using QObject::QObject;
  QVariantList shortcuts() const;
  QString allowKeys() const;
  QString denyKeys() const;
  // False where no global keys can be grabbed (not X11): the caps are hidden.
  bool hotKeysAvailable() const;
  // The tooltip of "Show me".
  Q_INVOKABLE QString showMeTip(bool notchEnabled) const;
};

}  // namespace vesh::dashboard
