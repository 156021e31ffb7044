/*
 * Maps seconds since the mark appeared to the ring's look. Time wraps into one cycle; after the
 * delay, an ease-out drives scale from 0.5 to 1.45 and opacity from 0.9 to 0.
 */
#include "app/notch/attention_ring.h"

#include <QEasingCurve>
#include <QPointF>

#include <cmath>

namespace vesh::notch {

RingLook ringLook(double seconds) {
  static const QEasingCurve easeOut = [] {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
  }();
  double t = std::fmod(seconds, kRingCycle);
  // fmod keeps the sign of its input, so -1 s becomes 4.04 s.
  if (t < 0) t += kRingCycle;
  if (t < kRingDelay) return {};
  const double p = easeOut.valueForProgress(std::min(1.0, (t - kRingDelay) / kRingSwell));
  return {0.5 + (1.45 - 0.5) * p, 0.9 * (1 - p)};
}

}  // namespace vesh::notch
