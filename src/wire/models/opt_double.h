#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace pq {

// An optional double in 8 bytes: NaN stands for "absent". JSON cannot carry
// NaN, so no value read from the wire is lost to the sentinel.
class OptDouble {
 public:
  constexpr OptDouble() = default;
  constexpr OptDouble(std::nullopt_t) {}
  constexpr OptDouble(double value) : _value(value) {}
  constexpr OptDouble(std::optional<double> value)
      : _value(value ? *value : std::numeric_limits<double>::quiet_NaN()) {}

  bool has_value() const { return !std::isnan(_value); }
  explicit operator bool() const { return has_value(); }
  double operator*() const { return _value; }
  double value_or(double fallback) const { return has_value() ? _value : fallback; }
  std::optional<double> toOptional() const {
    return has_value() ? std::optional<double>(_value) : std::nullopt;
  }

  friend bool operator==(OptDouble a, OptDouble b) {
    return a.has_value() ? (b.has_value() && a._value == b._value) : !b.has_value();
  }

 private:
  double _value = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace pq
