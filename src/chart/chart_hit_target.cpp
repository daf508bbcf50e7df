/*
 * Ranks clickable chart regions and finds the one under a point. The search is one pass that keeps
 * the best match so far, so the list needs no sorting.
 */
#include "chart/chart_hit_target.h"

#include <algorithm>
#include <cmath>

namespace pq {

int chartHitTargetPriority(ChartHitTargetKind kind) {
  switch (kind) {
    case ChartHitTargetKind::candle:
      return 0;
    case ChartHitTargetKind::fractal:
      return 60;
    case ChartHitTargetKind::fractalReason:
      return 70;
    case ChartHitTargetKind::biLabel:
      return 40;
    case ChartHitTargetKind::structureSignal:
      return 80;
    case ChartHitTargetKind::center:
      return 20;
  }
  return 0;
}

bool hitRectContains(const QRectF &r, QPointF p) {
  // A rectangle with negative width or height is turned round first; its bounds would otherwise
  // hold no point.
  const QRectF n = r.normalized();
  return n.left() <= p.x() && p.x() < n.right() && n.top() <= p.y() && p.y() < n.bottom();
}

const ChartHitTarget *hitTestTargets(const std::vector<ChartHitTarget> &targets, QPointF point) {
  const ChartHitTarget *best = nullptr;
  double bestSide = 0;
  for (const ChartHitTarget &t : targets) {
    if (!hitRectContains(t.rect, point)) continue;
    const double side = std::max(std::abs(t.rect.width()), std::abs(t.rect.height()));
    // Priority decides before size: a large region of priority 80 beats a tiny one of 60.
    if (best == nullptr || t.priority > best->priority ||
        (t.priority == best->priority && side < bestSide)) {
      best = &t;
      bestSide = side;
    }
  }
  return best;
}

}  // namespace pq
