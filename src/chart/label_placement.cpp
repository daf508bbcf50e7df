/*
 * Finds a free vertical position for one label: placeKLineLabelRect proposes shifted copies and
 * fits tests each against the panel and the labels placed so far. The result isn't recorded, so
 * the caller must add it to its list.
 */
#include "chart/label_placement.h"

#include <algorithm>

namespace pq {
namespace {

// Strict comparisons: rects that merely share an edge don't intersect.
bool interiorsIntersect(const QRectF &a, const QRectF &b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
}

bool fits(const QRectF &r, const std::vector<QRectF> &placed, double mainBottom) {
  if (r.top() < 2 || r.bottom() > mainBottom - 2) return false;
  for (const QRectF &p : placed)
    if (interiorsIntersect(r, p.adjusted(-2, -2, 2, 2))) return false;
  return true;
}

}  // namespace

QRectF placeKLineLabelRect(const QRectF &rect, const std::vector<QRectF> &placed, int d,
                           double mainBottom) {
  const double step = rect.height() + 4;
  for (int k = 0; k <= 47; ++k) {
    const QRectF c = rect.translated(0, k * d * step);
    if (fits(c, placed, mainBottom)) return c;
  }
  // Starts at 1, as the unshifted position has been tried above.
  for (int k = 1; k <= 47; ++k) {
    const QRectF c = rect.translated(0, -k * d * step);
    if (fits(c, placed, mainBottom)) return c;
  }
  // A panel lower than the label keeps it at the top edge.
  const double top = std::max(2.0, std::min(rect.top(), mainBottom - rect.height() - 2));
  return QRectF(rect.left(), top, rect.width(), rect.height());
}

}  // namespace pq
