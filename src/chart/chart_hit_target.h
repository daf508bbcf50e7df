#pragma once

#include "chart/chan_overlay.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace pq {

enum class ChartHitTargetKind { candle, fractal, fractalReason, biLabel, structureSignal, center };

// The priority each kind is registered with; higher wins where areas overlap.
int chartHitTargetPriority(ChartHitTargetKind kind);

// One clickable region the painter registered (or a candle made on demand).
struct ChartHitTarget {
  ChartHitTargetKind kind = ChartHitTargetKind::candle;
  QString id;  // equal ids are the same thing, for hover and pinning
  QRectF rect;
  int priority = 0;
  std::optional<int> barIndex;
  std::optional<BiPoint> point;  // fractal point, or a stroke's start
  std::optional<BiPoint> endPoint;
  std::optional<ChanSignalOpportunity> opportunity;
  std::optional<ZsRect> zsRect;
};

// Half-open containment: left <= x < right, top <= y < bottom.
bool hitRectContains(const QRectF &rect, QPointF point);

// The target at `point`: highest priority, then the smaller larger side,
// then the earlier in the list; nullptr when none contains it.
const ChartHitTarget *hitTestTargets(const std::vector<ChartHitTarget> &targets, QPointF point);

}  // namespace pq
