/*
 * Converts futures records between the server's JSON and the pq types, and turns raw bars into
 * ChanBar values ready for a chart. Reading goes through the json helpers: an absent key mostly
 * gives a default or nullopt, while a value of the wrong kind throws, and nothing here catches it,
 * so one bad field fails the whole page. Display data takes a separate path:
 * futuresBarsToDisplayBars converts each bar, numbers it, then runs recomputeFuturesMacd over the
 * finished list, which relies on the bars being in time order.
 */
#include "wire/models/futures.h"

#include <cmath>

#include "wire/models/json_read.h"

namespace pq {

namespace bj = boost::json;

namespace {

void putText(bj::object &out, std::string_view key, const QString &value) {
  out[key] = json::toJsonString(value);
}

// Throws for an absent key as well as for unreadable text, so a caller with an optional time has
// to test for presence first.
QDateTime readTime(const bj::object &obj, std::string_view key) {
  const std::optional<QString> text = json::optText(obj, key);
  if (!text) json::throwTypeError(key, "a date text");
  const std::optional<QDateTime> time = json::parseIsoDateTime(*text);
  if (!time) json::throwTypeError(key, "an ISO-8601 date");
  return *time;
}

// Elements that are not objects are skipped, so the result can be shorter than the list. An absent
// key gives an empty vector, a value that is not a list throws, and so does any error raised by
// the element reader.
template <class T, class Read>
std::vector<T> readObjects(const bj::object &obj, std::string_view key, Read read) {
  std::vector<T> out;
  if (const bj::array *list = json::optArray(obj, key)) {
    out.reserve(list->size());
    for (const bj::value &v : *list) {
      if (v.is_object()) out.push_back(read(v.get_object()));
    }
  }
  return out;
}

}  // namespace

FuturesInstrument FuturesInstrument::fromJson(const bj::object &obj) {
  FuturesInstrument i;
  i.code = json::text(obj, "Code");
  i.instrumentID = json::text(obj, "InstrumentID");
  i.exchangeID = json::text(obj, "ExchangeID");
  i.instrumentName = json::text(obj, "InstrumentName");
  i.expireDate = json::text(obj, "ExpireDate");
  // The results of these two reads are dropped. The calls still matter because they throw when the
  // key holds another kind.
  json::optText(obj, "ProductID");
  json::optBoolean(obj, "IsTrading");
  return i;
}

bj::object FuturesInstrument::toJson() const {
  bj::object out;
  putText(out, "Code", code);
  putText(out, "InstrumentID", instrumentID);
  putText(out, "ExchangeID", exchangeID);
  putText(out, "InstrumentName", instrumentName);
  putText(out, "ExpireDate", expireDate);
  return out;
}

FuturesInstrumentPage FuturesInstrumentPage::fromJson(const bj::object &obj) {
  FuturesInstrumentPage page;
  for (FuturesInstrument &i :
       readObjects<FuturesInstrument>(obj, "Data", FuturesInstrument::fromJson)) {
    // Moving is fine here: the vector is a temporary that the loop keeps alive until it ends, and
    // nobody else sees it.
    page.instruments.append(std::move(i));
  }
  json::optNumber(obj, "Total");
  page.hasMore = json::optBoolean(obj, "HasMore").value_or(false);
  return page;
}

FuturesBar FuturesBar::fromJson(const bj::object &obj) {
  FuturesBar b;
  b.code = json::text(obj, "Code");
  b.period = json::text(obj, "Period");
  b.startTime = readTime(obj, "StartTime");
  // Presence is tested first because readTime throws on an absent key. Without an end time the bar
  // ends where it starts; an end time that is present but unreadable still throws.
  b.endTime = json::present(obj, "EndTime") ? readTime(obj, "EndTime") : b.startTime;
  b.open = json::number(obj, "Open");
  b.high = json::number(obj, "High");
  b.low = json::number(obj, "Low");
  b.close = json::number(obj, "Close");
  b.volume = json::number(obj, "Volume");
  b.isFinal = json::boolean(obj, "IsFinal");
  b.revision = json::truncated(obj, "Revision");
  json::optText(obj, "ExchangeID");
  json::optText(obj, "InstrumentID");
  return b;
}

bj::object FuturesBar::toJson() const {
  bj::object out;
  putText(out, "Code", code);
  putText(out, "Period", period);
  // A local time is written without a zone and read back as local time, so it only names the same
  // moment in the same time zone.
  putText(out, "StartTime", json::isoText(startTime));
  putText(out, "EndTime", json::isoText(endTime));
  out["Open"] = open;
  out["High"] = high;
  out["Low"] = low;
  out["Close"] = close;
  out["Volume"] = volume;
  out["IsFinal"] = isFinal;
  out["Revision"] = revision;
  return out;
}

QString futuresChartTime(const QDateTime &time) {
  return time.toLocalTime().toString(Qt::ISODateWithMs);
}

ChanBar FuturesBar::toChanBar() const {
  ChanBar bar;
  // High and low are stored both on the bar and in its ohlcv payload, and both must be filled. The
  // MACD fields are left alone; recomputeFuturesMacd sets them.
  bar.high = high;
  bar.low = low;
  bar.ohlcv.time = BarTime(futuresChartTime(endTime));
  bar.ohlcv.open = open;
  bar.ohlcv.high = high;
  bar.ohlcv.low = low;
  bar.ohlcv.close = close;
  bar.ohlcv.volume = volume;
  bar.isFinal = isFinal;
  return bar;
}

FuturesRealtimeEnvelope FuturesRealtimeEnvelope::fromJson(const bj::object &obj) {
  FuturesRealtimeEnvelope e;
  json::optText(obj, "Type");
  const bj::value *bar = json::present(obj, "Bar");
  // A value that is not an object leaves the bar unset, but an object must read completely: a bad
  // StartTime fails the whole envelope.
  if (bar != nullptr && bar->is_object()) e.bar = FuturesBar::fromJson(bar->get_object());
  e.preSettlement = json::optNumber(obj, "PreSettlement");
  e.preClose = json::optNumber(obj, "PreClose");
  return e;
}

std::optional<double> FuturesRealtimeEnvelope::referencePrice() const {
  // The list order is the order of preference. Zero, negative and non-finite prices are passed
  // over, so a settlement of 0 with a close of 3500 gives 3500.
  for (const OptDouble &p : {preSettlement, preClose})
    if (p && std::isfinite(*p) && *p > 0) return *p;
  return std::nullopt;
}

FuturesBarsPage FuturesBarsPage::fromJson(const bj::object &obj) {
  FuturesBarsPage page;
  page.bars = readObjects<FuturesBar>(obj, "Data", FuturesBar::fromJson);
  page.chanData.bars = readObjects<ChanBar>(obj, "ChanBars", ChanBar::fromJson);
  page.chanData.fractals = readObjects<ChanFractal>(obj, "Fractals", ChanFractal::fromJson);
  page.chanData.zhongshu = readObjects<ChanZhongShu>(obj, "Centers", ChanZhongShu::fromJson);
  if (const bj::value *wght = json::present(obj, "Wght")) {
    // The JSON tree is copied once and held by a shared pointer.
    page.chanData.wght = std::make_shared<const bj::value>(*wght);
  }
  const bj::value *signal = json::present(obj, "CurrentSignal");
  if (signal != nullptr && signal->is_object()) {
    page.chanData.currentSignal = ChanStructureSignal::fromJson(signal->get_object());
  }
  page.historyComplete = json::boolean(obj, "HistoryComplete", true);
  page.localCount = json::truncated(obj, "LocalCount");
  page.externalCount = json::truncated(obj, "ExternalCount");
  // These four reads keep nothing, but a number under NextCursor, for example, still fails the
  // page.
  json::optText(obj, "NextCursor");
  json::optBoolean(obj, "HistorySourceAttempted");
  json::optBoolean(obj, "HistorySourceSucceeded");
  json::optBoolean(obj, "CurrentIncluded");
  return page;
}

bj::object FuturesBarsPage::toJson() const {
  bj::object out;
  bj::array data;
  for (const FuturesBar &b : bars) data.emplace_back(b.toJson());
  out["Data"] = std::move(data);
  bj::array chanBars;
  for (const ChanBar &b : chanData.bars) chanBars.emplace_back(b.toJson());
  out["ChanBars"] = std::move(chanBars);
  bj::array fractals;
  for (const ChanFractal &f : chanData.fractals) fractals.emplace_back(f.toJson());
  out["Fractals"] = std::move(fractals);
  bj::array centers;
  for (const ChanZhongShu &z : chanData.zhongshu) centers.emplace_back(z.toJson());
  out["Centers"] = std::move(centers);
  // Unset values are written as null, which fromJson treats as absent, so they stay unset after a
  // round trip.
  out["Wght"] = chanData.wght ? *chanData.wght : bj::value(nullptr);
  out["CurrentSignal"] =
      chanData.currentSignal ? bj::value(chanData.currentSignal->toJson()) : bj::value(nullptr);
  out["HistoryComplete"] = historyComplete;
  out["LocalCount"] = localCount;
  out["ExternalCount"] = externalCount;
  return out;
}

// Runs exponential averages through the list, each bar building on the one before, so the order
// must be oldest first. Both averages start at the first close. With closes 70 and 77 the second
// bar gets fast 22 + 50 = 72, slow 11 + 60 = 71, DIF 1, DEA 1/3 and histogram 4/3.
void recomputeFuturesMacd(std::vector<ChanBar> &bars) {
  if (bars.empty()) return;
  double fast = bars.front().ohlcv.close;
  double slow = fast;
  double dea = 0;
  bool first = true;
  for (ChanBar &bar : bars) {
    const double close = bar.ohlcv.close;
    double dif = 0;
    double hist = 0;
    if (!first) {
      fast = close * 2.0 / 7.0 + fast * 5.0 / 7.0;
      slow = close * 1.0 / 7.0 + slow * 6.0 / 7.0;
      dif = fast - slow;
      dea = dif * 1.0 / 3.0 + dea * 2.0 / 3.0;
      hist = (dif - dea) * 2.0;
    }
    first = false;
    bar.ohlcv.dif = dif;
    bar.ohlcv.dea = dea;
    bar.ohlcv.macd = hist;
  }
}

std::vector<ChanBar> futuresBarsToDisplayBars(const std::vector<FuturesBar> &bars) {
  std::vector<ChanBar> out;
  out.reserve(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    ChanBar bar = bars[i].toChanBar();
    // toChanBar knows nothing of the list, so the position is set here.
    bar.index = static_cast<std::int64_t>(i);
    out.push_back(std::move(bar));
  }
  recomputeFuturesMacd(out);
  return out;
}

}  // namespace pq
