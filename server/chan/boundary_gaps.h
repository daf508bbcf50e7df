#pragma once

#include "server/chan/raw_bar.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pqs {

// A price gap across a trading boundary (a new session: another day, the
// lunch break, the night session): the later bar's range does not touch the
// earlier one's.
struct BoundaryGap {
  int bar = 0;  // the later raw bar, the one that opened beyond the gap
  bool up = false;
  double top = 0;
  double bottom = 0;
};

// Seconds of a "YYYY-MM-DD[THH:MM[:SS]]" text counted as if it were UTC;
// only differences are used. nullopt when the text is not such a time.
std::optional<std::int64_t> barSeconds(std::string_view time);

// Gaps between neighbouring bars where the later one starts a new session:
// its date differs, or more than one period passed since the earlier bar.
std::vector<BoundaryGap> findBoundaryGaps(const std::vector<RawBar> &bars, int periodSeconds);

}  // namespace pqs
