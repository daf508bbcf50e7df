#pragma once

#include <QString>

namespace pqs {

// The text with everything that could end or disguise a log line written
// out visibly: C0 and C1 controls, DEL, line and paragraph separators and
// bidirectional controls become "\n", "\r", "\t" or "\u{XXXX}", and a
// backslash is doubled so that an escape cannot be forged either. Clients
// choose much of what is logged (actions, paths, codes); one log line stays
// one line.
QString escapeForLog(const QString &text);

}  // namespace pqs
