#pragma once

#include <QString>

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>

namespace pq {

// One price alert on one stock: "up" fires at or above `price`, any other
// type at or below. Stored as one object of exactly eight keys, in this order.
struct PriceAlert {
  QString id;  // creation time in ms since 1970, as decimal digits
  QString code;
  QString type = QStringLiteral("up");
  double price = 0;
  std::optional<QString> note;  // never set by the client; kept as stored
  bool enabled = true;
  std::int64_t createdAt = 0;
  std::int64_t lastNotifiedAt = 0;  // 0: not notified since last re-armed

  bool isUp() const { return type == QLatin1String("up"); }

  // Absent keys and nulls take the defaults above; a present key of the wrong
  // type throws JsonTypeError.
  static PriceAlert fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;

  PriceAlert copyWith(std::optional<double> newPrice = std::nullopt,
                      std::optional<std::int64_t> newLastNotifiedAt = std::nullopt) const;

  bool operator==(const PriceAlert &) const = default;
};

}  // namespace pq
