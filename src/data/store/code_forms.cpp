#include "data/store/code_forms.h"

#include "wire/json_text.h"

namespace pq {

namespace {

bool hasMarketPrefix(const QString &code) {
  static const QLatin1String prefixes[] = {QLatin1String("sh"), QLatin1String("sz"),
                                           QLatin1String("bj"), QLatin1String("hf")};
  for (const QLatin1String &p : prefixes) {
    if (code.startsWith(p, Qt::CaseInsensitive)) return true;
  }
  return false;
}

bool isSixAsciiDigits(const QString &code) {
  if (code.size() != 6) return false;
  for (QChar c : code) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

}  // namespace

QString normalizeCode(const QString &code) {
  const QString trimmed = code.trimmed();
  const QString lower = trimmed.toLower();
  if (lower.startsWith(QLatin1String("qh:"))) return lower;
  // The market stays in the key: sh000001 (an index) and sz000001 (a bank)
  // are different instruments.
  if (hasMarketPrefix(trimmed)) {
    const QString rest = trimmed.mid(2).trimmed();
    return rest.isEmpty() ? QString() : lower.left(2) + rest;
  }
  return ensureServerCode(trimmed);
}

bool isIndexCode(const QString &code) {
  const QString c = code.trimmed().toLower();
  if (c.size() != 8 || !isSixAsciiDigits(c.mid(2))) return false;
  return (c.startsWith(QLatin1String("sh")) && c.mid(2, 3) == QLatin1String("000")) ||
         (c.startsWith(QLatin1String("sz")) && c.mid(2, 3) == QLatin1String("399"));
}

QString ensureServerCode(const QString &code) {
  const QString trimmed = code.trimmed();
  if (trimmed.isEmpty()) return trimmed;
  if (hasMarketPrefix(trimmed)) return trimmed.toLower();
  if (isSixAsciiDigits(trimmed)) {
    switch (trimmed[0].unicode()) {
      case '6':
        return QLatin1String("sh") + trimmed;
      case '0':
      case '3':
        return QLatin1String("sz") + trimmed;
      case '4':
      case '8':
        return QLatin1String("bj") + trimmed;
      default:
        break;
    }
  }
  return trimmed;
}

QString getChanDataKey(const std::optional<QString> &code, const QString &level,
                       const QString &activeCode) {
  const QString storeCode = normalizeCode(code ? *code : activeCode);
  return storeCode.isEmpty() ? level : storeCode + QLatin1Char('_') + level;
}

boost::json::value ensureParsed(const boost::json::value &body) {
  if (!body.is_string() || body.get_string().empty()) return body;
  const boost::json::string &text = body.get_string();
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    if (c != '[' && c != '{') return body;
    boost::json::error_code ec;
    boost::json::value parsed =
        parseJsonLenient(QByteArrayView(text.data(), qsizetype(text.size())), ec);
    return ec ? body : parsed;
  }
  return body;
}

const boost::json::value &ensureParsed(const boost::json::value &body,
                                       boost::json::value &storage) {
  if (!body.is_string()) return body;
  storage = ensureParsed(body);
  return storage;
}

}  // namespace pq
