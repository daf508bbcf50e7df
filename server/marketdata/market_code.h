#pragma once

#include <QString>

namespace pqs::marketcode {

// The server form of a code as a file, a file name or names.csv writes it:
// "sh600519", "SH600519" and "600519.SH" are "sh600519"; a bare six digits
// takes the market its first digit names (6 Shanghai, 0 and 3 Shenzhen, 4
// and 8 Beijing), as the client does; "qh:SHFE:rb2705" and "qh-SHFE-rb2705"
// are "qh:shfe:rb2705". Empty when the text is no code.
QString serverForm(const QString &text);

// The exchange and instrument of a futures code in server form
// ("qh:shfe:rb2705"), as the exchanges spell them ("SHFE", "rb2705" with
// the instrument as the text gave it); false for any other code.
bool futuresParts(const QString &text, QString *exchange, QString *instrument);

// Index codes: Shanghai 000xxx, Shenzhen 399xxx, Beijing 899xxx.
bool isIndexCode(const QString &serverCode);

}  // namespace pqs::marketcode
