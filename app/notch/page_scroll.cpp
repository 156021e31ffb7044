/*
 * Finds the smallest scroll offset change that brings an item into view, clamped to the page's
 * range.
 */
#include "app/notch/page_scroll.h"

#include <algorithm>

namespace vesh::notch {

qreal revealOffset(qreal offset, qreal view, qreal top, qreal height, qreal content) {
  qreal next = offset;
  if (top + height > offset + view) next = top + height - view;
  if (top < next) next = top;
  return std::clamp(next, qreal(0), std::max(qreal(0), content - view));
}

}  // namespace vesh::notch
