// The notch's observable state, which its views read (and, for pin and tab,
// write). Setting a value equal to the current one notifies nobody.
#pragma once

#include "app/notch/notch_types.h"

#include <QObject>
#include <QPoint>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace vesh::notch {

// Every setter goes through assign, so writing the current value emits nothing. expanded and
// panelExpanded are kept apart. NotchMachine sets panelExpanded and lays out first, and only sets
// expanded a loop turn later. On closing it clears expanded first, and clears panelExpanded only
// after the shrink delay.
class NotchState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The notch controller owns its state")
  Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
  Q_PROPERTY(bool panelExpanded READ panelExpanded WRITE setPanelExpanded NOTIFY panelExpandedChanged)
  Q_PROPERTY(bool pinned READ pinned WRITE setPinned NOTIFY pinnedChanged)
  Q_PROPERTY(vesh::notch::NotchTab tab READ tab WRITE setTab NOTIFY tabChanged)
  // The direction from the cat to the pointer: x and y each -1, 0 or 1, y down.
  Q_PROPERTY(QPoint gaze READ gaze WRITE setGaze NOTIFY gazeChanged)
  Q_PROPERTY(QSizeF notchSize READ notchSize WRITE setNotchSize NOTIFY notchSizeChanged)
  Q_PROPERTY(QSizeF expandedSize READ expandedSize CONSTANT)

 public:
  using QObject::QObject;

  bool expanded() const { return expanded_; }
  bool panelExpanded() const { return panelExpanded_; }
  bool pinned() const { return pinned_; }
  NotchTab tab() const { return tab_; }
  QPoint gaze() const { return gaze_; }
  QSizeF notchSize() const { return notchSize_; }
  // The same for every instance; the screen tool waits for the shape's width to reach this 640.
  static QSizeF expandedSize() { return {640, 456}; }

  void setExpanded(bool v) { assign(expanded_, v, &NotchState::expandedChanged); }
  void setPanelExpanded(bool v) { assign(panelExpanded_, v, &NotchState::panelExpandedChanged); }
  void setPinned(bool v) { assign(pinned_, v, &NotchState::pinnedChanged); }
  void setTab(NotchTab v) { assign(tab_, v, &NotchState::tabChanged); }
  void setGaze(QPoint v) { assign(gaze_, v, &NotchState::gazeChanged); }
  void setNotchSize(QSizeF v) { assign(notchSize_, v, &NotchState::notchSizeChanged); }

 signals:
  void expandedChanged();
  void panelExpandedChanged();
  void pinnedChanged();
  void tabChanged();
  void gazeChanged();
  void notchSizeChanged();

 private:
  // Takes the field, the new value and a pointer to the signal to emit. This lets each setter stay
  // one line while sharing the equality check.
  template <typename T>
  void assign(T& field, const T& value, void (NotchState::*changed)()) {
    if (field == value) return;
    field = value;
    emit(this->*changed)();
  }

  bool expanded_ = false;
  bool panelExpanded_ = false;
  bool pinned_ = false;
  NotchTab tab_ = NotchTab::Sessions;
  // Defaults to (0, 0), neither direction on either axis.
  QPoint gaze_;
  // The strip's size until something sets one.
  QSizeF notchSize_{200, 32};
};

}  // namespace vesh::notch
