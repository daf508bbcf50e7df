#include "data/models/ai_price_level.h"

#include "data/models/json_either.h"
#include "wire/json_error.h"

namespace pq {
namespace {

const char *typeName(const boost::json::value *type) {
  static const char *const kNames[] = {"Support", "Resistance", "BuyPoint", "SellPoint",
                                       "StopLoss"};
  if (type && type->is_int64() && type->get_int64() >= 0 && type->get_int64() <= 4)
    return kNames[type->get_int64()];
  if (type && type->is_uint64() && type->get_uint64() <= 4) return kNames[type->get_uint64()];
  return kNames[0];
}

boost::json::value valueOr(const boost::json::object &o, std::string_view first,
                           std::string_view second, boost::json::value fallback) {
  const auto *v = json::present(o, json::either(o, first, second));
  return v ? *v : fallback;
}

}  // namespace

boost::json::object normalizePriceLevel(const boost::json::value &level) {
  if (!level.is_object()) throw JsonTypeError("price level is not an object");
  const auto &o = level.get_object();
  const auto *price = json::present(o, json::either(o, "price", "Price"));
  const auto *type = json::present(o, json::either(o, "type", "Type"));
  boost::json::object out;
  out["price"] = price && price->is_number() ? price->to_number<double>() : 0.0;
  out["type"] = type && type->is_string() ? *type : boost::json::value(typeName(type));
  out["label"] = valueOr(o, "label", "Label", "");
  out["detail"] = valueOr(o, "detail", "Detail", "");
  return out;
}

boost::json::array normalizePriceLevels(const boost::json::value &levels) {
  boost::json::array out;
  if (!levels.is_array()) return out;
  for (const auto &level : levels.get_array()) out.push_back(normalizePriceLevel(level));
  return out;
}

int normalizeAIResultPriceLevels(boost::json::object &result) {
  auto *levels = result.if_contains("priceLevels");
  if (!levels || levels->is_null()) return -1;
  boost::json::array normalised = normalizePriceLevels(*levels);
  const int count = int(normalised.size());
  *levels = std::move(normalised);
  return count;
}

}  // namespace pq
