#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace pq {

// One price level of an AI result in the form the AI screen reads: exactly
// "price" (a real), "type" (a name), "label" and "detail". Throws
// JsonTypeError when `level` is not an object.
boost::json::object normalizePriceLevel(const boost::json::value &level);

// Every element normalised; anything but a list gives the empty list.
boost::json::array normalizePriceLevels(const boost::json::value &levels);

// Replaces a non-null "priceLevels" of `result` by its normalised list;
// gives the number of levels, or -1 when there was nothing to normalise.
int normalizeAIResultPriceLevels(boost::json::object &result);

}  // namespace pq
