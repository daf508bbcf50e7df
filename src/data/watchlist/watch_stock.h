#pragma once

#include <QDateTime>
#include <QString>

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>

namespace pq {

struct WatchStockChanges;

// One watchlist entry: a stock in server form ("sh600519") or a futures code
// ("qh:SHFE:rb2705") with its latest quote. Stored under "stock_list" as one
// object per entry, keys equal to the field names.
struct WatchStock {
  QString code;
  QString name;  // empty when unknown
  double price = 0;
  double change = 0;
  double changePct = 0;
  std::optional<double> volume;
  std::optional<double> turnover;
  double open = 0;
  double high = 0;
  double low = 0;
  double turnoverRate = 0;
  std::optional<QDateTime> quoteTime;  // exchange time
  std::int64_t addedAt = 0;            // ms since 1970 UTC; 0 when unknown
  bool isPinned = false;

  bool isFutures() const;
  // "期货" for futures, else "股票".
  QString assetLabel() const;

  // Missing keys and nulls take the defaults above; an unparsable quote time
  // is none. A present key of the wrong type throws JsonTypeError.
  static WatchStock fromJson(const boost::json::object &obj);
  // quoteTime as exchange-local ISO-8601 text without a zone, or null.
  boost::json::object toJson() const;
  // Every field but the code may be replaced.
  WatchStock copyWith(const WatchStockChanges &changes) const;

  bool operator==(const WatchStock &) const = default;
};

// What copyWith replaces; an optional field given as std::optional{nullopt}
// is cleared.
struct WatchStockChanges {
  std::optional<QString> name{};
  std::optional<double> price{};
  std::optional<double> change{};
  std::optional<double> changePct{};
  std::optional<std::optional<double>> volume{};
  std::optional<std::optional<double>> turnover{};
  std::optional<double> open{};
  std::optional<double> high{};
  std::optional<double> low{};
  std::optional<double> turnoverRate{};
  std::optional<std::optional<QDateTime>> quoteTime{};
  std::optional<std::int64_t> addedAt{};
  std::optional<bool> isPinned{};
};

}  // namespace pq
