#pragma once

#include "server/chan/containment.h"

#include <vector>

namespace pqs {

// A stroke end point: a top or bottom fractal of the processed bars.
struct StrokePoint {
  bool top = false;
  int processed = 0;  // middle processed bar
  int rawBar = 0;     // raw bar holding the extreme
  double price = 0;   // processed high (top) or low (bottom)
  bool provisional = false;
};

// Processed bars between two stroke end points' middle bars: with 4, the two
// fractals' three-bar groups have at least one independent bar between them.
constexpr int kMinStrokeSpan = 4;

// Stroke end points, alternating top and bottom, by the classic rules: every
// stroke starts at the lowest low (up) or highest high (down) of the
// processed bars from its start to its end and ends at their highest high
// (up) or lowest low (down); its ends are at least `minSpan` processed bars
// apart; and its top is clearly above its bottom (the top's bar has the
// higher high, the bottom's the lower low). Of equal extremes the later bar
// carries the point.
//
// Each fractal in turn ends a stroke from the latest point it can: the last
// point (a new stroke), the one before (a more extreme fractal of the same
// kind moves the stroke's end), or further back (a close fractal beyond a
// stroke's start undoes that stroke). A fractal no point can start a stroke
// to is passed over: the stroke it would end has not formed yet. The last
// processed bar counts as a provisional extreme, and the last point is
// always provisional.
std::vector<StrokePoint> findStrokePoints(const std::vector<ProcessedBar> &bars,
                                          int minSpan = kMinStrokeSpan);

}  // namespace pqs
