/*
 * Turns numbers and phone strings into display colours and text; the functions are independent and
 * keep no state.
 */
#include "ui/widgets/pq_format.h"

#include "ui/theme/pq_palette.h"

#include <cmath>

namespace pq {

QColor stockColor(double change) {
  if (change > 0) return PqColors::rise();
  if (change < 0) return PqColors::fall();
  return PqColors::textPrimary();  // also NaN, which compares false both ways
}

QString formatChangeText(double value) {
  if (!std::isfinite(value)) return QStringLiteral("--");
  if (value == 0) return QStringLiteral("0.00");  // also -0.0
  const QString text = QString::number(value, 'f', 2);
  // number() writes the minus itself, so a plus is added here.
  return value > 0 ? QLatin1Char('+') + text : text;
}

QString maskPhone(const QString &phone) {
  if (phone.size() < 7) return phone;
  // With exactly 7 characters mid(7) is empty: "1234567" becomes "123****".
  return phone.left(3) + QStringLiteral("****") + phone.mid(7);
}

}  // namespace pq
