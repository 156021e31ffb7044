// Putting text on the desktop's clipboard, for the views.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesh::kit {

// Replaces the clipboard's content with the text, as plain text.
void copyText(const QString& text);

class Clipboard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE void copy(const QString& text) const { copyText(text); }
};

}  // namespace vesh::kit
