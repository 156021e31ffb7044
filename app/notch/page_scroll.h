// Where the notch's scrolling page must stand so that one item of it is in
// view: the request the approval keys answer, when the card opens for it.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vesh::notch {

// The page's offset, moved as little as it takes to bring the item from
// `top` to `top + height` into the view of `view` pixels that starts at
// `offset`, within the page's `content` height. An item taller than the view
// shows its top.
qreal revealOffset(qreal offset, qreal view, qreal top, qreal height, qreal content);

class PageScroll : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE static qreal reveal(qreal offset, qreal view, qreal top, qreal height, qreal content) {
    return revealOffset(offset, view, top, height, content);
  }
};

}  // namespace vesh::notch
