/*
 * Turns quote values into display text. Volumes share scaledVolume and differ only in how small
 * values are written; changes and percentages share signedTwoDecimals, whose callers filter out
 * values that are not finite.
 */
#include "data/util/format.h"

#include "wire/models/json_read.h"

#include <cmath>

namespace pq {

namespace {

// Gives none below 10,000, which leaves the text to the caller. 123,456 becomes "12.35万" and
// 250,000,000 becomes "2.50亿"; negative values are not scaled.
std::optional<QString> scaledVolume(double value) {
  if (value >= 1e8) return QString::number(value / 1e8, 'f', 2) + QStringLiteral("亿");
  if (value >= 1e4) return QString::number(value / 1e4, 'f', 2) + QStringLiteral("万");
  return std::nullopt;
}

QString signedTwoDecimals(double value) {
  if (value == 0) value = 0;  // -0.0 shows as +0.00
  const QString text = QString::number(value, 'f', 2);
  return value >= 0 ? QLatin1Char('+') + text : text;
}

}  // namespace

QString formatVolume(double value) {
  if (value == 0) return QStringLiteral("--");
  if (auto scaled = scaledVolume(value)) return *scaled;
  QString text = json::formatReal(value);
  // Adds the decimal digit to whole numbers, so 1234 shows as "1234.0". Exponent forms and NaN
  // stay as they are.
  if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
    text += QStringLiteral(".0");
  return text;
}

QString formatVolume(std::int64_t value) {
  if (value == 0) return QStringLiteral("--");
  if (auto scaled = scaledVolume(double(value))) return *scaled;
  return QString::number(value);
}

QString formatChange(double value) {
  if (!std::isfinite(value)) return QStringLiteral("--");
  return signedTwoDecimals(value);
}

QString formatPercent(double value) {
  if (!std::isfinite(value)) return QStringLiteral("--");
  return signedTwoDecimals(value) + QLatin1Char('%');
}

QString formatNumber(double value) {
  if (!std::isfinite(value)) return QStringLiteral("--");
  return QString::number(value, 'f', 2);
}

}  // namespace pq
