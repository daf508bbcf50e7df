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

// Stroke end points, alternating top and bottom. A fractal of the same kind
// as the last point replaces it when more extreme; an opposite one starts a
// stroke when far enough away and beyond the last point's price, and when it
// is too close but beyond the point before, the unfinished stroke is undone.
// The last processed bar counts as a provisional extreme, and the last point
// is always provisional.
std::vector<StrokePoint> findStrokePoints(const std::vector<ProcessedBar> &bars,
                                          int minSpan = kMinStrokeSpan);

}  // namespace pqs
