#pragma once

#include <QString>

#include <cstdint>

namespace pq {

// Display texts of quote values. Volumes: 0 is "--", from 10,000 "万" and
// from 100,000,000 "亿" with 2 decimals, smaller values as their shortest
// decimal form (a real keeps at least one decimal digit).
QString formatVolume(double value);
QString formatVolume(std::int64_t value);
// "+" for 0 and above, then 2 decimals; "--" for a value that is not finite.
QString formatChange(double value);
// As formatChange, followed by "%".
QString formatPercent(double value);
// 2 decimals; "--" for a value that is not finite.
QString formatNumber(double value);

}  // namespace pq
