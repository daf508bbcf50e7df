#pragma once

#include "wire/models/json_read.h"

#include <string_view>

namespace pq::json {

// Reply keys often come in two spellings: the first key when it holds a
// value, else the second (whatever that holds).
inline std::string_view either(const boost::json::object &obj, std::string_view first,
                               std::string_view second) {
  return present(obj, first) ? first : second;
}

inline boost::json::value optionalText(const std::optional<QString> &v) {
  return v ? boost::json::value(toJsonString(*v)) : boost::json::value(nullptr);
}

}  // namespace pq::json
