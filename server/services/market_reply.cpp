/*
 * Provides text conversion, the sign-in check, time formatting and tick rounding as small
 * functions without state.
 */
#include "server/services/market_reply.h"

#include <cmath>

namespace pqs::market {

boost::json::string text(const QString &s) {
  const QByteArray u = s.toUtf8();
  return boost::json::string(u.constData(), size_t(u.size()));
}

bool requireSignedIn(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (c.personId != 0) return true;
  c.reply(m, text(QStringLiteral("请先登录")), false);
  return false;
}

QString localText(const QDateTime &marketTime) {
  return marketTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

double roundPrice(double price, double tick) {
  if (!(tick > 0)) return price;
  const double ticks = std::round(price / tick);
  // Decimal places of the tick, so 0.02-ticks give 612.48 rather than 612.4800000001.
  int places = 0;
  // A tick of 0.02 becomes 0.2 and then 2, so places is 2. A price of 612.487 is 30624 ticks after
  // rounding, which gives 612.48. The search stops at six places.
  for (double t = tick; places < 6 && std::abs(t - std::round(t)) > 1e-9; t *= 10) ++places;
  const double scale = std::pow(10.0, places);
  return std::round(ticks * tick * scale) / scale;
}

}  // namespace pqs::market
