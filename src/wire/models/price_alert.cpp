/*
 * Converts price alerts to and from their stored JSON object and makes changed copies of them. The
 * defaults passed while reading repeat the struct's own initialisers, so the two have to be
 * changed together.
 */
#include "wire/models/price_alert.h"

#include "wire/models/json_read.h"

namespace pq {

PriceAlert PriceAlert::fromJson(const boost::json::object &o) {
  PriceAlert a;
  a.id = json::text(o, "id");
  a.code = json::text(o, "code");
  a.type = json::text(o, "type", QStringLiteral("up"));
  a.price = json::number(o, "price", 0);
  a.note = json::optText(o, "note");
  a.enabled = json::boolean(o, "enabled", true);
  a.createdAt = json::truncated(o, "createdAt", 0);
  a.lastNotifiedAt = json::truncated(o, "lastNotifiedAt", 0);
  return a;
}

boost::json::object PriceAlert::toJson() const {
  // boost::json::object keeps insertion order, which the stored form fixes.
  boost::json::object o;
  o["id"] = json::toJsonString(id);
  o["code"] = json::toJsonString(code);
  o["type"] = json::toJsonString(type);
  o["price"] = price;
  // An unset note is written as an explicit null, which keeps the key count and order the same for
  // every alert.
  if (note)
    o["note"] = json::toJsonString(*note);
  else
    o["note"] = nullptr;
  o["enabled"] = enabled;
  o["createdAt"] = createdAt;
  o["lastNotifiedAt"] = lastNotifiedAt;
  return o;
}

// Presence decides, not value: passing 0 as newLastNotifiedAt resets the stamp, while nullopt
// keeps the old one.
PriceAlert PriceAlert::copyWith(std::optional<double> newPrice,
                                std::optional<std::int64_t> newLastNotifiedAt) const {
  PriceAlert a = *this;
  if (newPrice) a.price = *newPrice;
  if (newLastNotifiedAt) a.lastNotifiedAt = *newLastNotifiedAt;
  return a;
}

}  // namespace pq
