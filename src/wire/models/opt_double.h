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
  constexpr OptDouble(double value) : value_(value) {}
  constexpr OptDouble(std::optional<double> value)
      : value_(value ? *value : std::numeric_limits<double>::quiet_NaN()) {}

  bool has_value() const { return !std::isnan(value_); }
  explicit operator bool() const { return has_value(); }
  double operator*() const { return value_; }
  double value_or(double fallback) const { return has_value() ? value_ : fallback; }
  std::optional<double> toOptional() const {
    return has_value() ? std::optional<double>(value_) : std::nullopt;
  }

  friend bool operator==(OptDouble a, OptDouble b) {
    return a.has_value() ? (b.has_value() && a.value_ == b.value_) : !b.has_value();
  }

 private:
  double value_ = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace pq
