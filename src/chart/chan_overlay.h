#pragma once

#include "wire/models/kline_chan.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// The bridge between the server's structures, which name bars by time text,
// and the chart, which draws by bar index.

namespace pq {

// A fractal point of one level, in time terms.
struct BiPoint {
  std::int64_t timestamp = 0;  // seconds
  double price = 0;
  bool isTop = false;
  QString structureFlag;
  QString changeLog;
  QString reasonText;
  bool upward = false;
  std::optional<QString> macdInfo;
  bool macdDivergence = false;
  QString reasonCode;
  bool gapFormed = false;
  std::int64_t gapBarTimestamp = 0;  // 0: none

  bool operator==(const BiPoint &) const = default;
};

// A pivot in time terms; lower < upper.
struct ZsRect {
  std::int64_t startTimestamp = 0;
  std::int64_t endTimestamp = 0;
  double upper = 0;
  double lower = 0;
  bool startsAtTop = false;

  bool operator==(const ZsRect &) const = default;
};

struct GridLine {
  double price = 0;
  bool operator==(const GridLine &) const = default;
};

struct AlignedBiPoint {
  int barIndex = 0;
  double price = 0;
  bool gapFormed = false;
  std::optional<int> gapBarIndex;
  bool operator==(const AlignedBiPoint &) const = default;
};

struct AlignedZsRect {
  int startIndex = 0;
  int endIndex = 0;
  double upper = 0;
  double lower = 0;
  bool operator==(const AlignedZsRect &) const = default;
};

struct AlignedChanSignalOpportunity {
  int barIndex = 0;
  ChanSignalOpportunity opportunity;
};

std::int64_t barTimestamp(const ChanBar &bar);
std::int64_t marketBarIdTimestamp(const QString &text);

std::vector<BiPoint> fractalsToBiPoints(const std::vector<ChanFractal> &fractals);
std::vector<ZsRect> zhongShuToRects(const std::vector<ChanZhongShu> &zhongshus);

// `wght` as the snapshot holds it: null, a JSON string, or a decoded value.
std::vector<GridLine> parseWghtToGridLines(const boost::json::value *wght);

// Bars carrying a confirmed-gap marker: own-level points by exact bar time,
// neighbouring levels by their aligned gap bar.
std::set<int> confirmedGapMarkerIndexes(const std::vector<ChanBar> &bars,
                                        const std::vector<BiPoint> &points,
                                        const std::vector<AlignedBiPoint> *alignedHigher,
                                        const std::vector<AlignedBiPoint> *alignedLower);

// The plain decimal text of a price in ids and grid labels: 12.5, 13.0.
QString plainPriceText(double price);

}  // namespace pq
