// Structure batches built from two states of the stand-in's structures must
// bring the client's store from the first state to the second without a
// resynchronisation, whatever changed at either end of the lists.
#include "data/store/chan_data_store.h"
#include "server/services/futures_records.h"

#include <gtest/gtest.h>

namespace {

// Sets the batch builder against the client's store: a first state becomes a batch with no
// predecessor, a second becomes a batch measured against the first, and a fresh store that takes
// both must end up equal to the second. Helpers build points, pivots and whole states from minute
// numbers, so a case is little more than lists of minutes. The second test checks by itself the
// index from which a tail is sent.
const QString kCode = QStringLiteral("qh:SHFE:rb2705");

// The minute serves as bar index, as bar time and, by its parity, as the type: 7 gives index 7,
// 09:07:00 and type 4, while 14 gives type 5. It must stay within 0 to 59 to form a valid time.
pq::ChanFractal point(int minute, double price) {
  pq::ChanFractal f;
  f.fractalType = minute % 2 ? 4 : 5;
  f.middleBar.ohlcv.time =
      pq::BarTime(QStringLiteral("2026-12-14T09:%1:00").arg(minute, 2, 10, QLatin1Char('0')));
  f.middleBar.index = minute;
  f.effectivePrice = price;
  f.structureFlag = QStringLiteral("A");
  return f;
}

// The price follows from the minute, 3507 for minute 7, so lists that share leading minutes share
// equal leading points.
std::vector<pq::ChanFractal> points(std::initializer_list<int> minutes, double shift = 0) {
  std::vector<pq::ChanFractal> out;
  for (int m : minutes) out.push_back(point(m, 3500 + m + shift));
  return out;
}

pq::ChanZhongShu pivot(std::initializer_list<int> minutes) {
  pq::ChanZhongShu z;
  z.members = points(minutes);
  z.effectiveUpper = 3520;
  z.effectiveLower = 3510;
  return z;
}

// The same lists at every level, so all four orders are exercised at once.
pqs::FuturesStructures structures(const std::vector<pq::ChanFractal> &fractals,
                                  const std::vector<pq::ChanZhongShu> &pivots) {
  pqs::FuturesStructures s;
  for (auto &level : s) {
    level.fractals = fractals;
    level.zhongshu = pivots;
    level.wght = boost::json::object{{"Nums", boost::json::array{}}};
  }
  return s;
}

TEST(FuturesBatch, TailsBringTheStoreFromOneStateToTheNext) {
  const auto base = points({1, 3, 5, 7, 9, 11, 13});
  std::vector<pq::ChanFractal> lastMoved = base;
  // Minute 13 becomes 14, which changes the last point's time, index, type and price while the
  // length stays at seven.
  lastMoved.back() = point(14, 3600);
  std::vector<pq::ChanFractal> lastRepriced = base;
  // Only the price changes, from 3513 to 3333; a comparison by time or index alone would miss it.
  lastRepriced.back().effectivePrice = 3333;
  const std::vector<pq::ChanZhongShu> pivots{pivot({1, 3, 5, 7}), pivot({9, 11, 13, 15})};
  const std::vector<pq::ChanZhongShu> extended{pivot({1, 3, 5, 7}), pivot({9, 11, 13, 15, 17})};

  const struct {
    const char *name;
    pqs::FuturesStructures before, after;
  } cases[] = {
      {"unchanged", structures(base, pivots), structures(base, pivots)},
      {"a point appended", structures(base, pivots),
       structures(points({1, 3, 5, 7, 9, 11, 13, 15}), pivots)},
      {"the last point moved to a later bar", structures(base, pivots),
       structures(lastMoved, pivots)},
      {"the last point repriced", structures(base, pivots), structures(lastRepriced, pivots)},
      {"the last point withdrawn", structures(base, pivots),
       structures(points({1, 3, 5, 7, 9, 11}), pivots)},
      {"the oldest point dropped by the window", structures(base, pivots),
       structures(points({3, 5, 7, 9, 11, 13}), pivots)},
      {"everything new", structures(base, pivots), structures(points({2, 4}), {})},
      {"from nothing", structures({}, {}), structures(base, pivots)},
      {"to nothing", structures(base, pivots), structures({}, {})},
      {"the last pivot extended", structures(base, pivots), structures(base, extended)},
      {"a pivot added", structures(base, {pivots[0]}), structures(base, pivots)},
      {"the only pivot extended", structures(base, {pivots[1]}), structures(base, {extended[1]})},
  };
  for (const auto &c : cases) {
    pq::ChanDataStore store;
    QStringList resyncs;
    store.onResyncNeeded = [&](const QString &, const QString &reason) { resyncs << reason; };
    store.handleFuturesChanBatch(pqs::futuresChanBatch(10, c.before, nullptr), kCode);
    // Built against the state the store has just been given, so tails that do not join it show up
    // as a resync reason or as a wrong list below.
    store.handleFuturesChanBatch(pqs::futuresChanBatch(11, c.after, &c.before), kCode);
    EXPECT_TRUE(resyncs.isEmpty()) << c.name << ": " << qPrintable(resyncs.join("; "));
    for (int order = 0; order < 4; ++order) {
      const auto data = store.getChanData(kCode, QString::number(order));
      ASSERT_TRUE(data) << c.name;
      EXPECT_EQ(data->fractals.vector(), c.after[size_t(order)].fractals) << c.name << " " << order;
      EXPECT_EQ(data->zhongshu.vector(), c.after[size_t(order)].zhongshu) << c.name << " " << order;
    }
  }
}

// The expected start is the index of the last point in the unbroken run of equal points from the
// front, or 0 when the first already differs. Going from 1, 3, 5, 7 to 1, 3, 5 leaves three equal
// points, hence 2; appending 9 and 11 leaves four, hence 3.
TEST(FuturesBatch, TailsStartAtAPointTheClientHolds) {
  const auto before = points({1, 3, 5, 7});
  const struct {
    const char *name;
    std::vector<pq::ChanFractal> after;
    std::size_t start;
  } cases[] = {
      {"unchanged: the last point again", before, 3},
      {"appended: from the last held point", points({1, 3, 5, 7, 9, 11}), 3},
      {"last changed: from it", points({1, 3, 5}), 2},
      {"first changed: everything", points({2, 3, 5, 7}), 0},
  };
  for (const auto &c : cases) EXPECT_EQ(pqs::fractalTailStart(before, c.after), c.start) << c.name;
}

}  // namespace
