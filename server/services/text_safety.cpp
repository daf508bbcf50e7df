#include "server/services/text_safety.h"

#include <algorithm>

namespace pqs {

// Every such character lies in the basic plane, so UTF-16 units can be
// looked at one by one.
bool isControlOrDirectionMark(QChar ch) {
  const char16_t c = ch.unicode();
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e ||
         c == 0x200f || c == 0x061c;
}

bool containsControlOrDirectionMark(const QString &text) {
  return std::any_of(text.cbegin(), text.cend(), isControlOrDirectionMark);
}

QString escapeForLog(const QString &text) {
  const auto special = [](QChar c) { return c == u'\\' || isControlOrDirectionMark(c); };
  if (std::none_of(text.cbegin(), text.cend(), special)) return text;
  QString out;
  out.reserve(text.size() + 16);
  for (const QChar ch : text) {
    if (!special(ch))
      out += ch;
    else if (ch == u'\\')
      out += QLatin1String("\\\\");
    else if (ch == u'\n')
      out += QLatin1String("\\n");
    else if (ch == u'\r')
      out += QLatin1String("\\r");
    else if (ch == u'\t')
      out += QLatin1String("\\t");
    else
      out += QStringLiteral("\\u{%1}").arg(uint(ch.unicode()), 4, 16, QLatin1Char('0'));
  }
  return out;
}

}  // namespace pqs
