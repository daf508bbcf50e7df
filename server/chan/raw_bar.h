#pragma once

#include <string>

namespace pqs {

// One traded bar of one code and period, as the market data produces it.
// `time` is local exchange time, "YYYY-MM-DDTHH:MM:SS".
struct RawBar {
  std::string time;
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double volume = 0;
};

}  // namespace pqs
