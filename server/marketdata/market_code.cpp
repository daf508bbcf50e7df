#include "server/marketdata/market_code.h"

#include <QRegularExpression>

namespace pqs::marketcode {
namespace {

const QRegularExpression &prefixed() {
  static const QRegularExpression re(QStringLiteral("^(sh|sz|bj)(\\d{6})$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

const QRegularExpression &suffixed() {
  static const QRegularExpression re(QStringLiteral("^(\\d{6})\\.(sh|sz|bj)$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

const QRegularExpression &futures() {
  static const QRegularExpression re(
      QStringLiteral("^qh[:\\-](shfe|dce|czce|cffex|ine|gfex)[:\\-]([a-z]{1,3}\\d{3,4})$"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

}  // namespace

QString serverForm(const QString &text) {
  const QString t = text.trimmed();
  if (const auto m = prefixed().match(t); m.hasMatch()) return t.toLower();
  if (const auto m = suffixed().match(t); m.hasMatch())
    return m.captured(2).toLower() + m.captured(1);
  if (const auto m = futures().match(t); m.hasMatch())
    return QStringLiteral("qh:%1:%2").arg(m.captured(1), m.captured(2)).toLower();
  static const QRegularExpression bare(QStringLiteral("^\\d{6}$"));
  if (bare.match(t).hasMatch()) {
    switch (t[0].unicode()) {
      case '6':
        return QStringLiteral("sh") + t;
      case '0':
      case '3':
        return QStringLiteral("sz") + t;
      case '4':
      case '8':
        return QStringLiteral("bj") + t;
      default:
        break;
    }
  }
  return {};
}

bool futuresParts(const QString &text, QString *exchange, QString *instrument) {
  const auto m = futures().match(text.trimmed());
  if (!m.hasMatch()) return false;
  *exchange = m.captured(1).toUpper();
  *instrument = m.captured(2);
  return true;
}

bool isIndexCode(const QString &c) {
  return c.startsWith(QLatin1String("sh000")) || c.startsWith(QLatin1String("sz399")) ||
         c.startsWith(QLatin1String("bj899"));
}

}  // namespace pqs::marketcode
