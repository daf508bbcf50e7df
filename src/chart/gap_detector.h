#pragma once

#include "wire/models/kline_chan.h"

#include <vector>

namespace pq {

// A price gap between two neighbouring bars. `top`/`bottom` are the part
// still open, or the closing edge twice once filled.
struct ClientGap {
  int barIndex = 0;  // the later of the two bars
  bool isUp = false;
  bool filled = false;
  double top = 0;
  double bottom = 0;
  bool operator==(const ClientGap &) const = default;
};

// The raw highs and lows gap detection reads: what the background worker
// copies instead of whole bars.
struct GapInput {
  std::vector<double> highs;
  std::vector<double> lows;

  static GapInput fromBars(const std::vector<ChanBar> &bars);
};

std::vector<ClientGap> detectGaps(const std::vector<ChanBar> &bars);
std::vector<ClientGap> detectGaps(const GapInput &input);

}  // namespace pq
