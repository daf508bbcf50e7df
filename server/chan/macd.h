#pragma once

#include "server/chan/raw_bar.h"

#include <vector>

namespace pqs {

// One bar's MACD values: DIF, DEA and the histogram 2 * (DIF - DEA).
struct MacdValue {
  double dif = 0;
  double dea = 0;
  double macd = 0;
};

// MACD(fast, slow, signal) over closing prices. Every EMA starts at the first
// value, as Chinese charting software does, so the series has no warm-up gap.
std::vector<MacdValue> computeMacd(const std::vector<double> &closes, int fast = 12, int slow = 26,
                                   int signal = 9);
std::vector<MacdValue> computeMacd(const std::vector<RawBar> &bars, int fast = 12, int slow = 26,
                                   int signal = 9);

}  // namespace pqs
