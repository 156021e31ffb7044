// What the collapsed strip shows: the cat's mood and the mark at its right end.
#pragma once

#include "app/notch/notch_types.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace vesh::notch {

// firstStatus: the status of the model's first session as its number
// (vesh::app::SessionStatus), or -1 when there is none.
CatMood catMood(bool needsAttention, int firstStatus);
// Attention first, then the waveform while audio plays, then muted.
StatusMark statusMark(bool needsAttention, bool playing, bool muted);

class NotchStatus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE static vesh::kit::Cat::Mood mood(bool needsAttention, int firstStatus) {
    return catMood(needsAttention, firstStatus);
  }
  Q_INVOKABLE static vesh::notch::StatusMark mark(bool needsAttention, bool playing, bool muted) {
    return statusMark(needsAttention, playing, muted);
  }
};

}  // namespace vesh::notch
