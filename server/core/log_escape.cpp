#include "core/log_escape.h"

#include <algorithm>

namespace pqs {
namespace {

// Every character that needs it lies in the basic plane, so UTF-16 units
// can be looked at one by one.
bool needsEscape(char16_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == u'\\' || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e ||
         c == 0x200f || c == 0x061c;
}

}  // namespace

QString escapeForLog(const QString &text) {
  if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return needsEscape(c.unicode()); }))
    return text;
  QString out;
  out.reserve(text.size() + 16);
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (!needsEscape(c))
      out += ch;
    else if (c == u'\\')
      out += QLatin1String("\\\\");
    else if (c == u'\n')
      out += QLatin1String("\\n");
    else if (c == u'\r')
      out += QLatin1String("\\r");
    else if (c == u'\t')
      out += QLatin1String("\\t");
    else
      out += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
  }
  return out;
}

}  // namespace pqs
