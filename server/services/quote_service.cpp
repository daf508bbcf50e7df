#include "server/services/quote_service.h"

#include "server/market/bar_source.h"
#include "server/market/market_clock.h"
#include "server/market/price_limits.h"
#include "server/market/stock_profiles.h"
#include "wire/log.h"

#include <QStringEncoder>

#include <cmath>

namespace pqs {
namespace {

QString price(double v) {
  return QString::number(v, 'f', 2);
}

}  // namespace

QuoteService::QuoteService(HttpServer &http, const BarSource &market, const MarketClock &clock,
                           QObject *parent)
    : QObject(parent), _market(market), _clock(clock) {
  http.route("/q=", [this](const HttpRequest &r) { return answer(r); });
}

QString QuoteService::_quoteLine(const Instrument &i, const QDateTime &now) const {
  const DayQuote q = _market.quote(i, now);
  const StockProfileFacts *facts = _market.profileFacts(i);
  const QDateTime tradedAt = _market.lastTradeTime(i, now);

  const double lots = std::round(q.volume / 100);
  const double change = q.last - q.prevClose;
  const double changePct = q.prevClose > 0 ? change / q.prevClose * 100 : 0;
  const double floatShares = facts ? facts->floatShares : 0;
  const double totalShares = facts ? facts->totalShares : 0;
  const double tick = i.priceTick;
  const std::optional<PriceLimits> limits = dailyPriceLimits(i, q.prevClose);

  QStringList f;
  f << (i.code.startsWith(QLatin1String("sh")) ? QStringLiteral("1") : QStringLiteral("51"))
    << i.name << i.shortCode() << price(q.last) << price(q.prevClose) << price(q.open)
    << QString::number(lots, 'f', 0) << QString::number(std::ceil(lots / 2), 'f', 0)
    << QString::number(lots - std::ceil(lots / 2), 'f', 0);
  // Five bid then five ask levels, one tick apart around the last price.
  const double depth = std::max(1.0, std::round(lots / 40));
  for (int k = 0; k < 5; ++k)
    f << price(std::max(tick, q.last - tick * k)) << QString::number(depth * (k + 1), 'f', 0);
  for (int k = 0; k < 5; ++k)
    f << price(q.last + tick * (k + 1)) << QString::number(depth * (k + 2), 'f', 0);
  f << QString()  // latest trades
    << tradedAt.toString(QStringLiteral("yyyyMMddHHmmss")) << price(change) << price(changePct)
    << price(q.high) << price(q.low)
    << QStringLiteral("%1/%2/%3")
           .arg(price(q.last), QString::number(lots, 'f', 0), QString::number(q.amount, 'f', 0))
    << QString::number(lots, 'f', 0) << QString::number(q.amount / 1e4, 'f', 0)
    << price(floatShares > 0 ? q.volume / floatShares * 100 : 0)
    << QString()  // price/earnings: the model has no earnings
    << QString() << price(q.high) << price(q.low)
    << price(q.prevClose > 0 ? (q.high - q.low) / q.prevClose * 100 : 0)
    << price(floatShares * q.last / 1e8) << price(totalShares * q.last / 1e8)
    << QString()  // price/book
    << price(limits ? limits->up : 0) << price(limits ? limits->down : 0)
    << QString();  // volume ratio
  return QStringLiteral("v_%1=\"%2\";\n").arg(i.code, f.join(QLatin1Char('~')));
}

HttpResponse QuoteService::answer(const HttpRequest &request) const {
  if (request.method != "GET") return HttpResponse::text(405, QStringLiteral("method not allowed"));
  const QString list =
      QString::fromUtf8(QByteArray::fromPercentEncoding(request.path.mid(int(strlen("/q=")))));
  const QDateTime now = _clock.now();
  QString out;
  for (const QString &raw : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString code = raw.trimmed().toLower();
    const Instrument *i = _market.find(code);
    // Only prefixed stock codes are quoted, as by the public service; it
    // answers anything else with its "no match" line.
    if (!i || i->isFutures() || i->code != code) {
      out += QStringLiteral("v_pv_none_match=\"1\";\n");
      continue;
    }
    out += _quoteLine(*i, now);
  }
  QStringEncoder gbk("GBK");
  if (!gbk.isValid()) {
    pq::logLine(QStringLiteral("[quote] no GBK encoder available"));
    return HttpResponse::text(500, QStringLiteral("GBK unavailable"));
  }
  HttpResponse response;
  response.contentType = "text/html; charset=GBK";
  response.body = gbk.encode(out);
  return response;
}

}  // namespace pqs
