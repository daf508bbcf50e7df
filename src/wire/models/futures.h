#pragma once

#include "wire/models/kline_chan.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace pq {

// One instrument from a futures search.
struct FuturesInstrument {
  QString code;
  QString instrumentID;
  QString exchangeID;
  QString instrumentName;
  QString expireDate;

  static FuturesInstrument fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const FuturesInstrument &) const = default;
};

// A futures search reply: one page of matches.
struct FuturesInstrumentPage {
  QList<FuturesInstrument> instruments;
  bool hasMore = false;  // more matches follow this page

  static FuturesInstrumentPage fromJson(const boost::json::object &obj);
};

// One raw bar of an instrument.
struct FuturesBar {
  QString code;
  QString period;
  QDateTime startTime;
  QDateTime endTime;
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double volume = 0;
  bool isFinal = false;
  std::int64_t revision = 0;

  // "StartTime" is required; a missing or unreadable time fails the read.
  static FuturesBar fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  // The bar for a live update: index 0, time the end time in local time.
  ChanBar toChanBar() const;
  bool operator==(const FuturesBar &) const = default;
};

// The body of a "FuturesBar" push.
struct FuturesRealtimeEnvelope {
  std::optional<FuturesBar> bar;
  // The previous trading day's settlement and close, when the server gives them.
  OptDouble preSettlement;
  OptDouble preClose;

  // What the day's change is measured against: the settlement, else the close.
  std::optional<double> referencePrice() const;

  static FuturesRealtimeEnvelope fromJson(const boost::json::object &obj);
};

// The reply to a bar query: raw bars and the period's structures.
struct FuturesBarsPage {
  std::vector<FuturesBar> bars;
  ChanData chanData;
  bool historyComplete = true;
  std::int64_t localCount = 0;
  std::int64_t externalCount = 0;

  static FuturesBarsPage fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
};

// A bar's chart time: the time in local time as ISO-8601 text without zone.
QString futuresChartTime(const QDateTime &time);

// Raw bars for display: indices 0, 1, 2, ... and MACD values.
std::vector<ChanBar> futuresBarsToDisplayBars(const std::vector<FuturesBar> &bars);

// Recomputes DIF, DEA and histogram of every bar from the closes (fast 2/7,
// slow 1/7, signal 1/3; the first bar all 0).
void recomputeFuturesMacd(std::vector<ChanBar> &bars);

}  // namespace pq
