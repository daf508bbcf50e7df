/*
 * Checks how futures records are read from JSON, turned into chart bars and written back. Readers
 * are strict about the type of a known scalar field and throw JsonTypeError, but they skip list
 * items that are not objects and fill in defaults for many absent fields. Bars pass from JSON to
 * FuturesBar and then to display bars, where indices and MACD values are added. The last test
 * sends records through JSON text and compares them with the originals.
 */
#include "wire/json_error.h"
#include "wire/models/futures.h"

#include <gtest/gtest.h>

namespace pq {
namespace {

namespace bj = boost::json;

// Malformed text throws in parse, so a typo in a test literal fails before any reader runs. The
// object is returned by value because the parsed temporary does not outlive the call.
bj::object obj(const char *text) {
  return bj::parse(text).as_object();
}

TEST(FuturesRecords, BarReadingRules) {
  const FuturesBar bar = FuturesBar::fromJson(
      obj(R"({"Code":"qh:shfe:rb2510","Period":"1m","StartTime":"2024-03-05T09:30:00",
              "Open":3500,"High":3510.5,"Low":3498,"Close":3505,"Volume":120,"IsFinal":true,
              "Revision":3.7,"ExchangeID":"SHFE"})"));
  EXPECT_EQ(bar.endTime, bar.startTime);  // no "EndTime": the start is the chart time
  // A fractional revision is cut, not rounded: 3.7 becomes 3.
  EXPECT_EQ(bar.revision, 3);
  EXPECT_TRUE(bar.isFinal);
  EXPECT_EQ(bar.high, 3510.5);

  // A bar converted alone has no place in a series, so its index is 0 and its MACD values stay
  // unset.
  const ChanBar chan = bar.toChanBar();
  EXPECT_EQ(chan.ohlcv.time.toQString(), QStringLiteral("2024-03-05T09:30:00.000"));
  EXPECT_EQ(chan.index, 0);
  EXPECT_EQ(chan.high, 3510.5);
  EXPECT_EQ(chan.ohlcv.close, 3505);
  EXPECT_FALSE(chan.ohlcv.dif.has_value());
  EXPECT_TRUE(chan.isFinal);

  const FuturesBar utc = FuturesBar::fromJson(
      obj(R"({"StartTime":"2024-03-05T01:00:00Z","EndTime":"2024-03-05T01:01:00Z"})"));
  // The chart time is the end, 01:01, not the start. The expected text is built with the machine's
  // own time zone, so the test holds in any zone.
  EXPECT_EQ(
      utc.toChanBar().ohlcv.time.toQString(),
      QDateTime(QDate(2024, 3, 5), QTime(1, 1), Qt::UTC).toLocalTime().toString(Qt::ISODateWithMs));

  // StartTime is required and must be a readable date string. EndTime may be absent but not
  // unreadable, and no value is converted between types: "1" is no number and 1 is no boolean.
  const char *bad[] = {
      R"({})",
      R"({"StartTime":null})",
      R"({"StartTime":20240305})",
      R"({"StartTime":"next monday"})",
      R"({"StartTime":"2024-03-05T09:30:00","EndTime":"later"})",
      R"({"StartTime":"2024-03-05T09:30:00","ExchangeID":1})",
      R"({"StartTime":"2024-03-05T09:30:00","InstrumentID":false})",
      R"({"StartTime":"2024-03-05T09:30:00","Close":"1"})",
      R"({"StartTime":"2024-03-05T09:30:00","IsFinal":1})",
  };
  for (const char *json : bad) EXPECT_THROW(FuturesBar::fromJson(obj(json)), JsonTypeError) << json;
}

TEST(FuturesRecords, DisplayBarsCarryIndicesAndMacd) {
  EXPECT_TRUE(futuresBarsToDisplayBars({}).empty());
  const auto make = [](double close, int minute) {
    FuturesBar b;
    b.startTime = b.endTime = QDateTime(QDate(2024, 3, 5), QTime(9, minute));
    b.close = close;
    return b;
  };
  // The averages start from the first close, so a lone bar has no spread and all three values are
  // 0.
  const auto one = futuresBarsToDisplayBars({make(10, 0)});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(*one[0].ohlcv.dif, 0);
  EXPECT_EQ(*one[0].ohlcv.dea, 0);
  EXPECT_EQ(*one[0].ohlcv.macd, 0);

  // The jump of 7 gives whole numbers: the fast average moves by 2/7 of it, from 10 to 12, and the
  // slow one by 1/7, from 10 to 11.
  const auto three = futuresBarsToDisplayBars({make(10, 0), make(17, 1), make(10, 2)});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1].index, 1);
  EXPECT_EQ(three[1].ohlcv.time.toQString(), QStringLiteral("2024-03-05T09:01:00.000"));
  // fast 12, slow 11: DIF 1, DEA 1/3, histogram 4/3.
  EXPECT_NEAR(*three[1].ohlcv.dif, 1.0, 1e-12);
  EXPECT_NEAR(*three[1].ohlcv.dea, 1.0 / 3, 1e-12);
  // The histogram is twice the gap between DIF and DEA: 2 * (1 - 1/3) = 4/3.
  EXPECT_NEAR(*three[1].ohlcv.macd, 4.0 / 3, 1e-12);
  // fast = 10*2/7 + 12*5/7 = 80/7, slow = 10/7 + 66/7 = 76/7: DIF 4/7.
  EXPECT_NEAR(*three[2].ohlcv.dif, 4.0 / 7, 1e-12);
  // DEA takes a third of the new DIF and two thirds of its old value: 4/7 * 1/3 + 1/3 * 2/3.
  EXPECT_NEAR(*three[2].ohlcv.dea, 4.0 / 21 + 2.0 / 9, 1e-12);
}

TEST(FuturesRecords, PagesAndEnvelopes) {
  const FuturesInstrumentPage search = FuturesInstrumentPage::fromJson(obj(
      R"({"Data":[{"Code":"qh:shfe:rb2510","InstrumentName":"螺纹钢2510","IsTrading":true},7,
                  {"Code":"qh:dce:m2509","ProductID":"m"}],"Total":2,"HasMore":false})"));
  // The stray 7 in the list is skipped. A wrong type inside an item that is an object makes the
  // whole page throw, as the last check of this group shows.
  ASSERT_EQ(search.instruments.size(), 2);
  EXPECT_EQ(search.instruments[0].instrumentName, QStringLiteral("螺纹钢2510"));
  EXPECT_EQ(search.instruments[1].code, QStringLiteral("qh:dce:m2509"));
  EXPECT_THROW(FuturesInstrumentPage::fromJson(obj(R"({"Total":"2"})")), JsonTypeError);
  EXPECT_THROW(FuturesInstrumentPage::fromJson(obj(R"({"Data":[{"IsTrading":"y"}]})")),
               JsonTypeError);

  // A Bar that is absent or not an object leaves the field empty without an error, while a Type of
  // the wrong kind throws.
  EXPECT_FALSE(FuturesRealtimeEnvelope::fromJson(obj(R"({"Type":"bar"})")).bar.has_value());
  EXPECT_FALSE(FuturesRealtimeEnvelope::fromJson(obj(R"({"Bar":[1]})")).bar.has_value());
  EXPECT_TRUE(FuturesRealtimeEnvelope::fromJson(obj(R"({"Bar":{"StartTime":"2024-03-05"}})"))
                  .bar.has_value());
  EXPECT_THROW(FuturesRealtimeEnvelope::fromJson(obj(R"({"Type":1})")), JsonTypeError);

  // An empty object is a valid page, and its history counts as complete unless the JSON says
  // otherwise.
  const FuturesBarsPage empty = FuturesBarsPage::fromJson(obj("{}"));
  EXPECT_TRUE(empty.historyComplete);
  EXPECT_TRUE(empty.bars.empty());
  EXPECT_EQ(empty.chanData.trendState, QStringLiteral("Unknown"));
  EXPECT_FALSE(empty.chanData.wght);

  const FuturesBarsPage page = FuturesBarsPage::fromJson(obj(
      R"({"Data":[{"StartTime":"2024-03-05T09:30:00"},"x"],"ChanBars":[{"I":1},2,{"I":2}],
          "Fractals":[{"C1":4}],"Centers":[null,{"zsLst":[]}],"Wght":"[1] [2]",
          "CurrentSignal":"up","HistoryComplete":false,"LocalCount":3.9,"ExternalCount":2,
          "NextCursor":"c","CurrentIncluded":true})"));
  // Each of the four lists holds one item that is not an object, and the counts show that it was
  // dropped.
  EXPECT_EQ(page.bars.size(), 1u);
  EXPECT_EQ(page.chanData.bars.size(), 2u);
  EXPECT_EQ(page.chanData.fractals.size(), 1u);
  EXPECT_EQ(page.chanData.zhongshu.size(), 1u);
  // Wght stays the string it was; its bracketed text is not parsed.
  EXPECT_EQ(*page.chanData.wght, bj::value("[1] [2]"));
  // A signal that is a plain string is ignored, not rejected.
  EXPECT_FALSE(page.chanData.currentSignal.has_value());
  EXPECT_FALSE(page.historyComplete);
  EXPECT_EQ(page.localCount, 3);

  const char *bad[] = {
      R"({"NextCursor":1})",      R"({"HistorySourceAttempted":"yes"})",
      R"({"CurrentIncluded":0})", R"({"ChanBars":[{"I":"1"}]})",
      R"({"LocalCount":"3"})",    R"({"HistoryComplete":"no"})",
  };
  for (const char *json : bad)
    EXPECT_THROW(FuturesBarsPage::fromJson(obj(json)), JsonTypeError) << json;
}

TEST(FuturesRecords, WritersRoundTrip) {
  FuturesBar bar;
  bar.code = "qh:shfe:rb2510";
  bar.period = "15s";
  // Fixed offset of eight hours, given in seconds. It makes the moment independent of the
  // machine's time zone.
  bar.startTime = QDateTime(QDate(2024, 3, 5), QTime(9, 30), Qt::OffsetFromUTC, 8 * 3600);
  bar.endTime = bar.startTime.addSecs(15);
  bar.open = 1;
  bar.high = 2.5;
  bar.low = 0.5;
  bar.close = 2;
  bar.volume = 10;
  bar.isFinal = true;
  bar.revision = 4;
  // Goes through real text, so the readers get values as a parser produces them and not the
  // objects the writers built.
  const auto reread = [](const bj::object &o) { return bj::parse(bj::serialize(o)).as_object(); };
  EXPECT_EQ(FuturesBar::fromJson(reread(bar.toJson())), bar);

  // Filled by position, so these values depend on the order in which the struct declares its
  // members.
  FuturesInstrument instrument{"qh:dce:m2509", "m2509", "DCE", "豆粕2509", "2025-09-12"};
  EXPECT_EQ(FuturesInstrument::fromJson(reread(instrument.toJson())), instrument);

  FuturesBarsPage page;
  page.bars = {bar};
  // Display bars carry MACD values, so the comparison below covers those optional fields too.
  page.chanData.bars = futuresBarsToDisplayBars(page.bars);
  ChanStructureSignal signal;
  signal.text = "x";
  page.chanData.currentSignal = signal;
  // Differs from the default of true, so a writer that left the field out would be noticed.
  page.historyComplete = false;
  page.externalCount = 7;
  const FuturesBarsPage back = FuturesBarsPage::fromJson(reread(page.toJson()));
  EXPECT_EQ(back.bars, page.bars);
  EXPECT_EQ(back.chanData.bars, page.chanData.bars);
  EXPECT_EQ(back.chanData.currentSignal, page.chanData.currentSignal);
  EXPECT_FALSE(back.historyComplete);
  EXPECT_EQ(back.externalCount, 7);
}

}  // namespace
}  // namespace pq
