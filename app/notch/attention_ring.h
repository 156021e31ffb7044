// The attention mark's ring: every 5.04 s it snaps back small and bright,
// then swells and fades out with an ease-out over 1.2 s.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vesh::notch {

struct RingLook {
  double scale = 0.5;
  double opacity = 0.9;
};

inline constexpr double kRingDelay = 0.04;   // from the snap back to the swell
inline constexpr double kRingSwell = 1.2;
inline constexpr double kRingCycle = 5.04;   // the delay plus five seconds' rest

// The ring `seconds` after the mark was shown (any later cycle repeats it).
RingLook ringLook(double seconds);

class AttentionRing : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(double cycle READ cycle CONSTANT)  // seconds

 public:
  using QObject::QObject;
  static double cycle() { return kRingCycle; }
  Q_INVOKABLE double scaleAt(double seconds) const { return ringLook(seconds).scale; }
  Q_INVOKABLE double opacityAt(double seconds) const { return ringLook(seconds).opacity; }
};

}  // namespace vesh::notch
