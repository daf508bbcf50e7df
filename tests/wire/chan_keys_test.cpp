// The checkpoint keys both sides compute: the client to describe what it
// holds, the stand-in to find where the client's data ends.
#include "wire/models/chan_keys.h"

#include <gtest/gtest.h>

namespace {

TEST(ChanKeys, KeysFollowTheCheckpointLayout) {
  pq::ChanBar bar;
  bar.index = 7;
  bar.high = 10.12345;
  bar.low = 9.99995;  // half away from zero
  bar.ohlcv.time = pq::BarTime(std::string_view("2024-03-04T09:31:00"));
  bar.ohlcv.open = 10;
  bar.ohlcv.high = 10.2;
  bar.ohlcv.low = 9.9;
  bar.ohlcv.close = 10.1;
  bar.ohlcv.volume = 1234.5;
  EXPECT_EQ(pq::barKey(bar), "7|2024-03-04T09:31:00|101235|100000|100000|102000|99000|101000|1235");

  pq::ChanFractal f;
  f.fractalType = 4;
  f.middleBar = bar;
  f.upward = false;
  f.structureFlag = QStringLiteral("C2");
  f.reasonCode = QStringLiteral("A3");
  EXPECT_EQ(pq::fractalKey(f), "4|7|2024-03-04T09:31:00|0|C2|A3|");

  pq::ChanZhongShu z;
  z.members = {f, f};
  z.bd = f;
  EXPECT_EQ(pq::pivotKey(z), "2|" + pq::fractalKey(f) + "|" + pq::fractalKey(f) + "|");
}

}  // namespace
