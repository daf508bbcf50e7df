#pragma once

#include "server/chan/boundary_gaps.h"
#include "server/chan/containment.h"
#include "server/chan/macd.h"
#include "server/chan/stroke_builder.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pqs {

// Stage label and explanation of one stroke end point.
struct PointStage {
  QString flag;       // "A".."E", "C2", "D1", "E2"
  QString reason;     // "A1", "A3", "A4", "A5", "TK", "TK2" or ""
  QString changeLog;  // earlier label when the point was re-identified
  QString explanation;
  std::optional<bool> macdDivergence;  // only where a divergence was measured
  std::optional<QString> macdInfo;     // two marks: MACD divergence, price divergence
  int gapBar = -1;                     // raw bar of a boundary gap in the stroke ending here
};

// A pivot: the overlap of the three strokes B-C, C-D, D-E after an entering
// stroke A-B, extended while later strokes still overlap it.
struct PivotRange {
  int firstPoint = 0;  // B
  int lastPoint = 0;
  int bdPoint = 0;  // the B/D point that gives one edge
  int cePoint = 0;  // the C/E point that gives the other
  double upper = 0;
  double lower = 0;
};

enum class SignalKind { firstBuy, firstSell, secondBuy, secondSell, thirdBuy, thirdSell };

// A buy or sell point found on the structure.
struct SignalEvent {
  SignalKind kind = SignalKind::firstBuy;
  int point = 0;
  double triggerPrice = 0;
  double invalidationPrice = 0;
  double centerUpper = 0;
  double centerLower = 0;
  bool confirmed = false;  // a stroke has already left the point
  bool macdDivergence = false;
  bool priceDivergence = false;
  int firstKindEvent = -1;  // for a second kind: the first kind it follows
  QString title;
  QStringList reasons;
};

struct StructureAnalysis {
  std::vector<PointStage> stages;  // one per stroke point
  std::vector<PivotRange> pivots;
  std::vector<SignalEvent> signals;
  int currentAnchor = 0;  // the A point of the round in progress
};

bool isBuy(SignalKind kind);
QString signalTypeName(SignalKind kind);

// Walks the stroke points once, round by round. A round starts at an A point;
// B ends its entering stroke; C is the pullback (breaking A hands the round
// to B, reason A3); the strokes B-C, C-D, D-E make the pivot at E, or the
// round restarts at C (A4) when they do not overlap. Later strokes that still
// overlap extend the pivot (D1). A stroke that makes a new extreme in the
// round's direction leaves from an E2 point and is compared with the entering
// stroke by MACD area; a smaller area is a first-kind point, and when the next
// stroke comes back into the pivot the round reverses there (A1) and its first
// pullback that holds is the second kind. A pullback that stays outside the
// pivot is the third kind and starts the next round (A5). Strokes that cross a
// session gap in their own direction mark their end point (TK at the point's
// own bars, TK2 inside the stroke) unless it already has a reason.
StructureAnalysis analyzeStructure(const std::vector<StrokePoint> &points,
                                   const std::vector<ProcessedBar> &processed,
                                   const std::vector<MacdValue> &macd,
                                   const std::vector<BoundaryGap> &gaps);

}  // namespace pqs
