#pragma once

#include "wire/models/bar_time.h"
#include "wire/models/opt_double.h"
#include "wire/models/shared_list.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

// The records of the server's Chan structures. Every reader is strict: a key
// holding a value of the wrong kind throws pq::JsonTypeError, so a caller can
// read a whole push before changing anything.

namespace pq {

// The raw market bar as traded, before any Chan processing.
struct MarketOhlcvPayload {
  BarTime time;
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double volume = 0;
  OptDouble dif;
  OptDouble dea;
  OptDouble macd;

  static MarketOhlcvPayload fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const MarketOhlcvPayload &) const = default;
};

// One bar of the structure series; `high`/`low` are after containment, 0 when
// the server gave none.
struct ChanBar {
  double high = 0;
  double low = 0;
  MarketOhlcvPayload ohlcv;
  std::int64_t index = 0;
  bool isFinal = false;

  double effectiveHigh() const { return high != 0 ? high : ohlcv.high; }
  double effectiveLow() const { return low != 0 ? low : ohlcv.low; }

  static ChanBar fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const ChanBar &) const = default;
};

// A top or bottom turning point; consecutive fractals make the strokes.
struct ChanFractal {
  std::int64_t fractalType = 0;  // 4 is a top, anything else a bottom
  ChanBar middleBar;
  QString structureFlag;
  QString reasonCode;
  QString changeLog;
  QString reasonText;
  QString gapBarId;
  std::optional<QString> macdInfo;
  OptDouble effectivePrice;
  // The flags last, packed together: fractals are held by the thousand.
  std::optional<bool> macdDivergence;
  bool upward = false;
  bool gapFormed = false;

  bool isTop() const { return fractalType == 4; }
  const BarTime &time() const { return middleBar.ohlcv.time; }
  // Where the point is drawn: the server's price, else the middle bar's extreme.
  double price() const;

  static ChanFractal fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const ChanFractal &) const = default;
};

// A pivot (中枢): the range where consecutive structure segments overlap.
struct ChanZhongShu {
  std::vector<ChanFractal> members;
  std::optional<ChanFractal> bd;
  std::optional<ChanFractal> ce;
  OptDouble effectiveUpper;
  OptDouble effectiveLower;

  static ChanZhongShu fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const ChanZhongShu &) const = default;
};

// One buy or sell point text of an "UpdateBuyALL" push.
struct BuySignal {
  QString text;

  // The second comma-separated field of a pushed line; nullopt when missing or empty.
  static std::optional<BuySignal> fromLine(const QString &line);
  bool operator==(const BuySignal &) const = default;
};

// The current structure signal of a level (futures).
struct ChanStructureSignal {
  QString text;
  bool isUp = false;
  QString flag;
  QString time;

  static ChanStructureSignal fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const ChanStructureSignal &) const = default;
};

// A potential buy or sell point produced by a signal strategy for one level.
struct ChanSignalOpportunity {
  QString id;
  QString type;
  QString status;
  QString direction;
  QString period;
  std::optional<QString> confirmationPeriod;
  std::optional<QDateTime> triggerTime;
  double triggerPrice = 0;
  double invalidationPrice = 0;
  std::optional<double> centerUpper;
  std::optional<double> centerLower;
  QString title;
  QString shortLabelText;
  QStringList reasons;

  bool isConfirmed() const { return status == QLatin1String("Confirmed"); }
  bool isBuy() const { return direction == QLatin1String("Buy"); }
  QString shortLabel() const;

  static ChanSignalOpportunity fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const ChanSignalOpportunity &) const = default;
};

// One signal strategy offered by the server.
struct ChanSignalStrategyDescriptor {
  QString id;
  QString displayName;
  QString description;
  QString ruleVersion;
  bool isDefault = false;
  std::int64_t sortOrder = 0;

  // The descriptor that stands for batches carrying no strategy list.
  static const ChanSignalStrategyDescriptor &standardStructure();

  static ChanSignalStrategyDescriptor fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const ChanSignalStrategyDescriptor &) const = default;
};

// One strategy's result at one level.
struct ChanSignalStrategyLevelData {
  QString trendState = QStringLiteral("Unknown");
  QString centerPhase = QStringLiteral("NoCenter");
  QList<ChanSignalOpportunity> signals;
  QList<ChanSignalOpportunity> currentSignals;

  bool operator==(const ChanSignalStrategyLevelData &) const = default;
};

using ChanGridPayload = std::shared_ptr<const boost::json::value>;

// The immutable snapshot of one code at one level. Copies are cheap: lists
// and payloads are shared, never copied.
struct ChanData {
  SharedList<ChanBar> bars;
  SharedList<ChanFractal> fractals;
  SharedList<ChanZhongShu> zhongshu;
  ChanGridPayload wght;  // null when none
  std::optional<ChanStructureSignal> currentSignal;
  QString trendState = QStringLiteral("Unknown");
  QString centerPhase = QStringLiteral("NoCenter");
  QList<ChanSignalOpportunity> structureOpportunities;
  QList<ChanSignalOpportunity> currentStructureOpportunities;
  QList<ChanSignalStrategyDescriptor> signalStrategies;
  QString defaultSignalStrategyId;
  QMap<QString, ChanSignalStrategyLevelData> signalStrategyResults;

  // The shared snapshot shown while a level has no data.
  static const ChanData &empty();

  QString resolveSignalStrategyId(const QString &requested) const;
  ChanData selectSignalStrategy(const QString &requested) const;
  ChanData copyWith(
      std::optional<QString> trendState, std::optional<QString> centerPhase,
      std::optional<QList<ChanSignalOpportunity>> structureOpportunities,
      std::optional<QList<ChanSignalOpportunity>> currentStructureOpportunities) const;
};

}  // namespace pq
