#pragma once

#include <QString>

namespace pqs {

// Characters that can end a line or disguise text without being seen: C0
// and C1 controls (NUL included), DEL, the line and paragraph separators and
// the bidirectional marks, embeddings, overrides and isolates.
bool isControlOrDirectionMark(QChar c);
bool containsControlOrDirectionMark(const QString &text);

// The text with those characters written out visibly as "\n", "\r", "\t" or
// "\u{XXXX}", and a backslash doubled so that an escape cannot be forged
// either. Clients choose much of what is logged (actions, paths, codes); one
// log line stays one line.
QString escapeForLog(const QString &text);

}  // namespace pqs
