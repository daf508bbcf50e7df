/*
 * Converts a watchlist entry to and from its stored JSON form and makes changed copies of it.
 * Reading and writing mirror each other key by key, so a new field has to be added to fromJson,
 * toJson and copyWith alike. Quote times are stored without a zone and mean exchange time in both
 * directions.
 */
#include "data/watchlist/watch_stock.h"

#include "data/quotes/exchange_time.h"
#include "wire/models/json_read.h"
#include "wire/models/kline_period.h"

namespace pq {

namespace {

using json::toJsonString;

// An absent value is written as null and not left out, so each stored entry has the same keys and
// "unknown" stays distinct from 0.
boost::json::value optionalNumber(const std::optional<double> &v) {
  return v ? boost::json::value(*v) : boost::json::value(nullptr);
}

// Stored times carry no zone; they are exchange time, as the quotes gave them.
std::optional<QDateTime> readQuoteTime(const boost::json::object &o) {
  const auto *v = json::present(o, "quoteTime");
  if (!v || !v->is_string()) return std::nullopt;
  const auto parsed = json::parseIsoDateTime(json::fromUtf8(v->get_string()));
  if (!parsed) return std::nullopt;
  // Text without a zone parses as local time. Its date and clock time are relabelled as exchange
  // time, not converted, so 09:30 stays 09:30 whatever zone the computer is in. A time that names
  // its zone is converted instead.
  if (parsed->timeSpec() == Qt::LocalTime)
    return QDateTime(parsed->date(), parsed->time(), exchangeTimeZone());
  return toExchangeTime(*parsed);
}

template <typename T>
void replace(T &field, const std::optional<T> &value) {
  // For a field that is itself optional, T is the optional type: an empty outer value keeps the
  // field, an outer value holding nullopt clears it.
  if (value) field = *value;
}

}  // namespace

bool WatchStock::isFutures() const {
  return isFuturesCode(code);
}

QString WatchStock::assetLabel() const {
  return isFutures() ? QStringLiteral("期货") : QStringLiteral("股票");
}

WatchStock WatchStock::fromJson(const boost::json::object &o) {
  WatchStock s;
  s.code = json::text(o, "code");
  s.name = json::text(o, "name");
  s.price = json::number(o, "price");
  s.change = json::number(o, "change");
  s.changePct = json::number(o, "changePct");
  // Volume and turnover may be unknown and stay empty then; the other quote numbers fall back to
  // 0.
  s.volume = json::optNumber(o, "volume");
  s.turnover = json::optNumber(o, "turnover");
  s.open = json::number(o, "open");
  s.high = json::number(o, "high");
  s.low = json::number(o, "low");
  s.turnoverRate = json::number(o, "turnoverRate");
  s.quoteTime = readQuoteTime(o);
  s.addedAt = json::truncated(o, "addedAt");
  s.isPinned = json::boolean(o, "isPinned");
  return s;
}

boost::json::object WatchStock::toJson() const {
  // Insertion order is the field order of the stored form.
  boost::json::object o;
  o["code"] = toJsonString(code);
  o["name"] = toJsonString(name);
  o["price"] = price;
  o["change"] = change;
  o["changePct"] = changePct;
  o["volume"] = optionalNumber(volume);
  o["turnover"] = optionalNumber(turnover);
  o["open"] = open;
  o["high"] = high;
  o["low"] = low;
  o["turnoverRate"] = turnoverRate;
  // Converted to exchange time before the zone is dropped; otherwise readQuoteTime would take
  // another zone's clock time for exchange time and shift the instant.
  if (quoteTime)
    o["quoteTime"] = toJsonString(
        toExchangeTime(*quoteTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  else
    o["quoteTime"] = nullptr;
  o["addedAt"] = addedAt;
  o["isPinned"] = isPinned;
  return o;
}

// Starts from a full copy, so the code and each field without a change carry over.
WatchStock WatchStock::copyWith(const WatchStockChanges &c) const {
  WatchStock s = *this;
  replace(s.name, c.name);
  replace(s.price, c.price);
  replace(s.change, c.change);
  replace(s.changePct, c.changePct);
  replace(s.volume, c.volume);
  replace(s.turnover, c.turnover);
  replace(s.open, c.open);
  replace(s.high, c.high);
  replace(s.low, c.low);
  replace(s.turnoverRate, c.turnoverRate);
  replace(s.quoteTime, c.quoteTime);
  replace(s.addedAt, c.addedAt);
  replace(s.isPinned, c.isPinned);
  return s;
}

}  // namespace pq
