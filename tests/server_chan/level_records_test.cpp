/*
 * Checks the records that a level computation produces, from bars to buy and sell lines, mostly as
 * a client would see them. Records are written to JSON text, read back with the client's types and
 * compared with a small tolerance. Most structure tests share one input that ends in a third buy,
 * so their expected prices all come from the same turning points. The last tests cover series too
 * short for any structure and input that must be refused with an exception.
 */
#include "bar_series.h"
#include "server/chan/chan_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using pqs::ChanLevelInput;
using pqs::ChanLevelResult;

// Writes the records as the wire carries them and reads them back with the
// client's readers.
template <class T>
std::vector<T> throughWire(const std::vector<T> &records) {
  // Going through text, and not just a JSON value, brings the formatting and parsing of numbers
  // into the test.
  const std::string text = boost::json::serialize(pqs::recordsJson(records));
  const boost::json::value parsed = boost::json::parse(text);
  std::vector<T> back;
  for (const boost::json::value &v : parsed.as_array()) {
    back.push_back(T::fromJson(v.as_object()));
  }
  return back;
}

// Equal JSON, reals within a relative 1e-12: the JSON parser may round the
// last binary digit of a real differently from the writer.
bool jsonNear(const boost::json::value &a, const boost::json::value &b) {
  // Numbers come before the check of kinds, so an integer and a real of equal value match. The
  // tolerance is absolute below 1 and relative above it: 1e-12 at 0.5, 2e-9 at 2000.
  if (a.is_number() && b.is_number()) {
    const double x = a.to_number<double>(), y = b.to_number<double>();
    return std::abs(x - y) <= 1e-12 * std::max({1.0, std::abs(x), std::abs(y)});
  }
  if (a.kind() != b.kind()) return false;
  if (a.is_object()) {
    const auto &oa = a.get_object(), &ob = b.get_object();
    // Equal sizes and every key of one found in the other mean the same set of keys; their order
    // does not matter.
    if (oa.size() != ob.size()) return false;
    for (const auto &kv : oa) {
      const boost::json::value *other = ob.if_contains(kv.key());
      if (other == nullptr || !jsonNear(kv.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    const auto &xa = a.get_array(), &xb = b.get_array();
    if (xa.size() != xb.size()) return false;
    for (std::size_t i = 0; i < xa.size(); ++i) {
      if (!jsonNear(xa[i], xb[i])) return false;
    }
    return true;
  }
  return a == b;
}

template <class T>
void expectSameRecords(const std::vector<T> &records) {
  const std::vector<T> back = throughWire(records);
  ASSERT_EQ(back.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Comparing the JSON of both sides, and not the records, lets jsonNear allow for the last
    // digit of a real.
    EXPECT_TRUE(jsonNear(back[i].toJson(), records[i].toJson())) << i;
  }
}

// Eight legs of five bars give 41 bars, numbered 1000 to 1040, with turn k at bar 1000 + 5k. After
// the rise to 20 the pullback stops at 18.5, above the pivot's upper edge of 14, and that makes
// the third buy.
ChanLevelInput thirdBuyInput() {
  ChanLevelInput in;
  in.bars = pqtest::zigzag({12, 10, 15, 12, 14, 12.5, 20, 18.5, 21}, 5);
  in.firstIndex = 1000;
  return in;
}

TEST(ChanLevelRecords, ClientReadersGetBackExactlyWhatWasComputed) {
  const ChanLevelResult r = pqs::computeChanLevel(thirdBuyInput());
  // Without these two checks an empty list would pass the round trip with nothing compared.
  ASSERT_FALSE(r.fractals.empty());
  ASSERT_FALSE(r.zhongshu.empty());
  expectSameRecords(r.bars);
  expectSameRecords(r.fractals);
  expectSameRecords(r.zhongshu);
  std::vector<pq::ChanSignalOpportunity> opportunities;
  // Only the inner record has the wire form, so it is unwrapped first.
  for (const pqs::LevelOpportunity &o : r.opportunities) opportunities.push_back(o.record);
  expectSameRecords(opportunities);
  // Tops are 4; bottoms another value, here 5.
  for (const pq::ChanFractal &f : r.fractals) EXPECT_EQ(f.fractalType, f.upward ? 5 : 4);
}

TEST(ChanLevelRecords, BarsKeepTheirRawValuesBesideTheMergedRange) {
  ChanLevelInput in;
  in.bars = pqtest::barsFromRanges({{10, 9}, {11, 10}, {10.8, 10.2}, {12, 11}});
  in.firstIndex = 40;
  const ChanLevelResult r = pqs::computeChanLevel(in);
  ASSERT_EQ(r.bars.size(), 4u);
  // Bars 1 and 2 merged upwards into 11 / 10.2.
  for (int i : {1, 2}) {
    EXPECT_DOUBLE_EQ(r.bars[i].high, 11);
    EXPECT_DOUBLE_EQ(r.bars[i].low, 10.2);
  }
  // The raw bar keeps its own 10.8 although the merged high beside it is 11.
  EXPECT_DOUBLE_EQ(r.bars[2].ohlcv.high, 10.8);
  EXPECT_DOUBLE_EQ(r.bars[2].ohlcv.low, 10.2);
  EXPECT_EQ(r.bars[2].ohlcv.time.toQString(), QString::fromStdString(in.bars[2].time));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.bars[i].index, 40 + i);
    // With `lastBarFinal` left unset, the newest bar, index 43, counts as still forming and the
    // three before it as closed.
    EXPECT_EQ(r.bars[i].isFinal, i < 3);
    EXPECT_TRUE(r.bars[i].ohlcv.macd.has_value());
  }
  in.lastBarFinal = true;
  EXPECT_TRUE(pqs::computeChanLevel(in).bars.back().isFinal);
}

TEST(ChanLevelRecords, GridLinesTrendAndPhaseDescribeTheLastPivot) {
  const ChanLevelResult r = pqs::computeChanLevel(thirdBuyInput());
  std::vector<double> prices;
  for (const boost::json::value &v : r.wght.at("Nums").as_array()) {
    // as_double throws on a number stored as an integer, so even a whole price such as 14 has to
    // be held as a real.
    prices.push_back(v.as_object().at("Price").as_double());
  }
  // Pivot [12.5, 14] and its middle, the last top 21 and the last bottom 18.5.
  EXPECT_EQ(prices, (std::vector<double>{14, 13.25, 12.5, 21, 18.5}));
  EXPECT_EQ(r.trendState, QStringLiteral("Consolidation"));
  EXPECT_EQ(r.centerPhase, QStringLiteral("AboveCenter"));
}

TEST(ChanLevelRecords, BuySellLinesAndCurrentSignalReadBackOnTheClient) {
  const ChanLevelResult r = pqs::computeChanLevel(thirdBuyInput());
  const QStringList lines = pqs::buySellLines(r);
  ASSERT_EQ(lines.size(), 1);
  const std::optional<pq::BuySignal> signal = pq::BuySignal::fromLine(lines[0]);
  ASSERT_TRUE(signal.has_value());
  EXPECT_EQ(signal->text, QStringLiteral("1m 3买 18.50 已确认"));

  const std::optional<pq::ChanStructureSignal> current = pqs::currentStructureSignal(r);
  ASSERT_TRUE(current.has_value());
  // The current signal is taken from the newest fractal, flag and time alike; with no fractals
  // there is none, as the last check shows.
  EXPECT_EQ(current->flag, r.fractals.back().structureFlag);
  EXPECT_EQ(current->time, r.fractals.back().time().toQString());
  EXPECT_EQ(pq::ChanStructureSignal::fromJson(current->toJson()), *current);
  EXPECT_FALSE(pqs::currentStructureSignal(ChanLevelResult{}).has_value());
}

TEST(ChanLevelRecords, EmptyAndTinySeriesHaveNoStructure) {
  for (std::size_t n : {0u, 1u, 2u}) {
    ChanLevelInput in;
    // Two equal bars contain each other and a fractal needs three, so nothing can form, yet each
    // raw bar still gets its record.
    in.bars = pqtest::barsFromRanges(std::vector<std::pair<double, double>>(n, {10, 9}));
    const ChanLevelResult r = pqs::computeChanLevel(in);
    EXPECT_EQ(r.bars.size(), n);
    EXPECT_TRUE(r.fractals.empty());
    EXPECT_TRUE(r.zhongshu.empty());
    EXPECT_TRUE(r.opportunities.empty());
    EXPECT_EQ(r.centerPhase, QStringLiteral("NoCenter"));
  }
}

TEST(ChanLevelRecords, RejectsBarsThatCannotBeAnalysed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct BadCase {
    const char *name;
    int order;
    pqs::RawBar bar;
  };
  const BadCase cases[] = {
      {"high below low", 0, {"2024-03-04T09:31:00", 10, 9, 11, 10, 1}},
      {"price not a number", 0, {"2024-03-04T09:31:00", 10, nan, 9, 10, 1}},
      {"infinite volume", 0, {"2024-03-04T09:31:00", 10, 11, 9, 10, inf}},
      {"level outside 0..3", 4, {"2024-03-04T09:31:00", 10, 11, 9, 10, 1}},
  };
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.name);
    ChanLevelInput in;
    in.order = c.order;
    in.bars = pqtest::barsFromRanges({{10, 9}, {11, 10}});
    // The fields are time, open, high, low, close and volume, so the first case has a high of 9
    // under a low of 11. The bar goes in after two good ones, so looking at the first bar alone
    // would not be enough.
    in.bars.push_back(c.bar);
    EXPECT_THROW(pqs::computeChanLevel(in), std::invalid_argument);
  }
}

}  // namespace
