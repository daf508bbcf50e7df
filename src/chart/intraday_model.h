#pragma once

#include "wire/models/kline_chan.h"
#include "wire/models/kline_period.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pq {

// The 分时 (intraday) view of one trading day, built from the 1-minute bars.
//
// Times within a trading day are "trading minutes": minutes counted from
// 18:00 the evening before, so a futures night session (21:00 to as late as
// 02:30) comes before the day sessions and one number orders them all.
// A minute bar is named by its end: the bar of 9:30-9:31 ends at 9:31.

inline constexpr int kMinutesPerDay = 24 * 60;
inline constexpr int kTradingDayStart = 18 * 60;  // 18:00 the evening before

int tradingMinute(int minuteOfDay);
int minuteOfDay(int tradingMinute);

// "09:30" for a trading minute.
QString tradingMinuteText(int tradingMinute);
// "+1.23%": the change from `centre` to `price` in percent, a plus sign above 0.
QString percentChangeText(double price, double centre);

// One traded interval of a trading day: from `start` to `end` (trading minutes).
struct IntradaySession {
  int start = 0;
  int end = 0;
  int minutes() const { return end - start; }
  bool operator==(const IntradaySession &) const = default;
};
using IntradaySessions = std::vector<IntradaySession>;

// Shanghai and Shenzhen stocks and indexes: 9:30-11:30, 13:00-15:00.
const IntradaySessions &stockSessions();
// What a contract trades when its bars do not tell (no whole trading day in
// the store): CFFEX the stock hours; every other exchange 9:00-10:15,
// 10:30-11:30, 13:30-15:00, with 21:00-23:00 before them when `night`.
IntradaySessions futuresFallbackSessions(const QString &exchange, bool night);
// The sessions bars of one trading day were traded in: each run of minutes
// without a pause of more than 10 minutes is a session, widened to whole
// quarter hours (the exchanges open and close on them; a quiet contract may
// not trade in its first or last minutes). `tradingMinutes` ascending.
IntradaySessions deriveSessions(const std::vector<int> &tradingMinutes);
// Both lists as one: overlapping or touching sessions joined, in order.
IntradaySessions mergeSessions(const IntradaySessions &a, const IntradaySessions &b);

int sessionMinutes(const IntradaySessions &sessions);
// The slot (0 = the day's first minute) of the bar that ends at `tradingMinute`;
// a bar ending at a session's start (the opening auction) counts as its first
// minute. None outside every session.
std::optional<int> slotOfMinute(const IntradaySessions &sessions, int tradingMinute);
// The trading minute at which the bar of `slot` ends; the inverse of slotOfMinute.
int endMinuteOfSlot(const IntradaySessions &sessions, int slot);

// A bar's time on the exchange's clock: the date (year * 10000 + month * 100
// + day) and the minute of that day. A text without a zone already is the
// exchange's clock, as everywhere in the client; one with a zone is
// converted. None for a text without a time of day.
struct ExchangeMinute {
  int dayKey = 0;
  int minuteOfDay = 0;
  bool operator==(const ExchangeMinute &) const = default;
};
std::optional<ExchangeMinute> exchangeMinuteOf(std::string_view text);

// Where the centre line comes from.
enum class PreviousCloseSource {
  none,             // nothing known: the day's first price stands in, no percentages
  previousDayBars,  // the last 1-minute close of the trading day before
  quote,            // the day quote's previous close
  settlement,       // the contract's previous settlement (or close) from its live bars
};
struct PreviousClose {
  double price = 0;
  PreviousCloseSource source = PreviousCloseSource::none;
  bool operator==(const PreviousClose &) const = default;
};

// What the day's bars do not say.
struct IntradayInput {
  MarketKind market = MarketKind::stock;
  QString exchange;  // a contract's exchange, for its fallback sessions
  // A stock's day quote: its previous close and the date the quote is of.
  std::optional<double> quotePreviousClose;
  int quoteDayKey = 0;
  // A contract's previous settlement, else previous close, as its live bars carry it.
  std::optional<double> settlement;

  bool operator==(const IntradayInput &) const = default;
};

// The centre line: for a stock the trading day before's last 1-minute close
// wins over the quote, because it belongs to the day shown (before the open,
// or after a holiday, the quote's previous close is another day's) and it is
// of the very series the line is drawn from; the quote serves only when it
// is of the day shown. For a contract the previous settlement wins (its day
// is measured against it), then that last close.
PreviousClose choosePreviousClose(const IntradayInput &input,
                                  std::optional<double> previousDayClose, int shownDayKey);

// One trading day minute by minute, slot 0 its first minute. Values before
// the first traded minute are NaN; a minute without a bar keeps the price and
// average of the minute before, with no volume.
struct IntradayDay {
  IntradaySessions sessions;
  int dayKey = 0;  // the day session's date; 0 while only its night has traded
  std::vector<double> price;
  std::vector<double> average;  // cumulative volume x close / cumulative volume
  std::vector<double> volume;
  std::vector<double> turnover;  // cumulative volume x close
  std::vector<double> cumulativeVolume;
  std::vector<std::int64_t> seconds;  // the minute's bar time (parseChartTime), 0 without a bar
  int firstSlot = -1;
  int lastSlot = -1;
  double open = 0;
  double high = 0;
  double low = 0;
  double maxVolume = 0;
  PreviousClose previousClose;

  int slotCount() const { return int(price.size()); }
  bool empty() const { return lastSlot < 0; }
  // The price the centre line and the percentages are measured from.
  double centre() const { return previousClose.price > 0 ? previousClose.price : open; }
  bool hasPercent() const { return previousClose.price > 0; }
  // "10:31" for the minute of `slot`.
  QString slotTime(int slot) const;
  // The traded slot whose bar time is nearest `seconds`; none without bars.
  std::optional<int> slotNearest(std::int64_t seconds) const;
  // The same day with `price` as the last minute's price (a live quote).
  IntradayDay withLastPrice(double price) const;
};

// The day to show from a level's 1-minute bars (oldest first): the last
// trading day in them. A night session belongs to the day sessions after it.
// A contract's sessions come from the last whole trading day in the bars (one
// with a day before and after it), else from the fallback table, and take in
// any minute the day shown traded outside them.
IntradayDay buildIntradayDay(const std::vector<ChanBar> &bars, const IntradayInput &input);

}  // namespace pq
