#pragma once

#include <QColor>
#include <QString>

namespace pq {

// Rise colour above 0, fall colour below 0, the main text colour for 0 and
// for a value that is not a number.
QColor stockColor(double change);

// Two decimals with "+" before a positive value: 1.5 -> "+1.50", -2 -> "-2.00",
// 0 -> "0.00"; "--" for a value that is not a finite number.
QString formatChangeText(double value);

// A phone number as shown on screen: the first 3 characters, "****", then
// everything from the 8th on ("13800001234" -> "138****1234"); a number
// shorter than 7 characters is shown as it is.
QString maskPhone(const QString &phone);

}  // namespace pq
