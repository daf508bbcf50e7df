#include "server/services/catalog_service.h"

#include "server/market/bar_source.h"
#include "server/market/market_clock.h"
#include "server/market/stock_profiles.h"
#include "server/services/market_reply.h"
#include "server/services/request_body.h"
#include "server/store/server_database.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace pqs {
namespace {

using market::text;

// A JSON boolean is taken as it is; otherwise the field's text decides, in any letter case.
// Anything unrecognised, or a missing field, gives the fallback.
bool boolField(const boost::json::object &o, std::string_view key, bool fallback) {
  const auto *v = o.if_contains(key);
  if (v && v->is_bool()) return v->get_bool();
  const QString t = fieldText(o, key).toLower();
  if (t == QLatin1String("true") || t == QLatin1String("1")) return true;
  if (t == QLatin1String("false") || t == QLatin1String("0")) return false;
  return fallback;
}

// An integer given as a number or a text; fractions are cut off.
qint64 intField(const boost::json::object &o, std::string_view key, qint64 fallback) {
  const auto *v = o.if_contains(key);
  // Only a JSON double is cut: the number 15.9 gives 15, while the text "15.9" fails to parse
  // below and gives the fallback.
  if (v && v->is_double())
    return std::isfinite(v->get_double()) ? qint64(v->get_double()) : fallback;
  bool ok = false;
  const qint64 n = fieldText(o, key).toLongLong(&ok);
  return ok ? n : fallback;
}

// A contract still counts as current on its expiry date and expires the day after. An instrument
// without a valid date never expires.
bool isExpired(const Instrument &i, const QDate &today) {
  return i.expireDate.isValid() && i.expireDate < today;
}

// The day's movement in percent against the previous close.
double dayMovePercent(const DayQuote &q) {
  // A previous close of 10 and a last price of 10.5 give 5. Without a positive previous close the
  // move is 0, which avoids dividing by zero.
  return q.prevClose > 0 ? (q.last - q.prevClose) / q.prevClose * 100 : 0;
}

// How well a stock matches a keyword: lower is better, -1 is no match.
int stockMatchRank(const Instrument &s, const QString &keyword) {
  // The keyword must not be empty, since every name starts with an empty text; _searchStock checks
  // this first.
  const QString k = keyword.toLower();
  QString digits = k;
  // The size check leaves a bare "sh" whole, so it can still match a stock's initials further
  // down.
  for (const char *prefix : {"sh", "sz", "bj"})
    if (k.startsWith(QLatin1String(prefix)) && k.size() > 2) digits = k.mid(2);
  const QString six = s.shortCode();
  if (s.code == k || six == k) return 0;
  bool allDigits = !digits.isEmpty();
  for (QChar ch : digits) allDigits = allDigits && ch.isDigit();
  // For code "sh600519" with short code "600519", both "6005" and "sh6005" rank 1. "sz6005" does
  // not: its digits fit, but the second test requires a typed prefix to agree with the full code.
  if (allDigits && six.startsWith(digits) && (digits == k || s.code.startsWith(k))) return 1;
  if (s.name.startsWith(keyword, Qt::CaseInsensitive)) return 2;
  if (s.name.contains(keyword, Qt::CaseInsensitive)) return 3;
  // Initials are tried only for keywords made purely of the letters a to z, and last, so a name
  // match ranks ahead of them.
  bool letters = true;
  for (QChar ch : k) letters = letters && ch >= QLatin1Char('a') && ch <= QLatin1Char('z');
  if (letters && s.initials.startsWith(k, Qt::CaseInsensitive)) return 4;
  return -1;
}

// An empty keyword matches everything, so a search without one lists all contracts that pass the
// expiry filters. Exchange and display code must match in full, the name may match anywhere, and
// the other fields match from their start.
bool futuresMatches(const Instrument &f, const QString &keyword) {
  if (keyword.isEmpty()) return true;
  const auto ci = Qt::CaseInsensitive;
  return f.instrumentId.startsWith(keyword, ci) || f.name.contains(keyword, ci) ||
         f.initials.startsWith(keyword, ci) || f.exchange.compare(keyword, ci) == 0 ||
         f.displayCode().compare(keyword, ci) == 0 || f.code.startsWith(keyword.toLower());
}

}  // namespace

CatalogService::CatalogService(ChannelServer &server, ServerDatabase &db, const BarSource &market,
                               const MarketClock &clock, QObject *parent)
    : QObject(parent), _db(db), _market(market), _clock(clock) {
  auto on = [&](const char *name,
                void (CatalogService::*fn)(ClientConnection &, const pq::NetSocketMessage &)) {
    server.handle(
        ClientConnection::Kind::Control, QString::fromLatin1(name),
        [this, fn](ClientConnection &c, const pq::NetSocketMessage &m) { (this->*fn)(c, m); });
  };
  on("GetHotStocks", &CatalogService::_hotStocks);
  on("SearchStock", &CatalogService::_searchStock);
  on("SearchFutures", &CatalogService::_searchFutures);
  on("GetStockProfile", &CatalogService::_stockProfile);
}

QHash<QString, qint64> CatalogService::_followerCounts() const {
  QHash<QString, qint64> out;
  // GROUP BY 1 groups by the lowered code, so subscriptions that differ only in letter case are
  // added together under one key.
  auto q = _db.query(QStringLiteral("SELECT lower(code), COUNT(*) FROM subscriptions GROUP BY 1"));
  while (q.next()) out.insert(q.value(0).toString(), q.value(1).toLongLong());
  return out;
}

void CatalogService::_hotStocks(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!market::requireSignedIn(c, m)) return;
  const auto body = bodyObject(m);
  const bool futures = fieldText(body, "type").toLower() == QLatin1String("qh");
  const qint64 topN = std::clamp<qint64>(intField(body, "topN", 15), 1, 50);
  const QDateTime now = _clock.now();

  struct Ranked {
    const Instrument *instrument;
    double move, amount;
  };
  std::vector<Ranked> ranked;
  for (const Instrument &i : _market.instruments()) {
    if (i.isFutures() != futures || i.isIndex() || isExpired(i, now.date()) || !_market.listed(i))
      continue;
    const DayQuote q = _market.rankingQuote(i, now);
    ranked.push_back({&i, std::abs(dayMovePercent(q)), q.amount});
  }
  // The biggest movers first; the busier one of two equal movers.
  std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
    if (a.move != b.move) return a.move > b.move;
    if (a.amount != b.amount) return a.amount > b.amount;
    return a.instrument->code < b.instrument->code;
  });
  if (qint64(ranked.size()) > topN) ranked.resize(size_t(topN));

  const auto followers = _followerCounts();
  boost::json::array out;
  for (const Ranked &r : ranked)
    out.push_back(boost::json::object{{"code", text(r.instrument->displayCode())},
                                      {"name", text(r.instrument->name)},
                                      {"count", followers.value(r.instrument->code)}});
  c.reply(m, std::move(out));
}

void CatalogService::_searchStock(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!market::requireSignedIn(c, m)) return;
  const QString keyword = m.bodyString().trimmed();
  std::vector<std::pair<int, const Instrument *>> hits;
  if (!keyword.isEmpty()) {
    for (const Instrument &i : _market.instruments()) {
      if (i.isFutures() || !_market.listed(i)) continue;
      const int rank = stockMatchRank(i, keyword);
      if (rank >= 0) hits.emplace_back(rank, &i);
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) {
    return a.first != b.first ? a.first < b.first : a.second->code < b.second->code;
  });
  if (hits.size() > size_t(kMaxStockResults)) hits.resize(kMaxStockResults);
  boost::json::array out;
  for (const auto &[rank, i] : hits)
    out.push_back(boost::json::object{{"Market", text(i->code.left(2))},
                                      {"Code", text(i->shortCode())},
                                      {"Name", text(i->name)}});
  c.reply(m, std::move(out));
}

void CatalogService::_searchFutures(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!market::requireSignedIn(c, m)) return;
  const auto body = bodyObject(m);
  const QString keyword = fieldText(body, "Keyword");
  const bool onlyTradable = boolField(body, "OnlyTradable", true);
  const bool includeExpired = boolField(body, "IncludeExpired", false);
  const qint64 offset = std::max<qint64>(0, intField(body, "Offset", 0));
  const qint64 limit = std::clamp<qint64>(intField(body, "Limit", 50), 0, kMaxFuturesPage);
  const QDate today = _clock.now().date();

  std::vector<const Instrument *> matches;
  for (const Instrument &i : _market.instruments()) {
    if (!i.isFutures() || !_market.listed(i)) continue;
    const bool expired = isExpired(i, today);
    // Expired contracts no longer trade: either filter leaves them out.
    if (expired && (onlyTradable || !includeExpired)) continue;
    if (futuresMatches(i, keyword)) matches.push_back(&i);
  }
  boost::json::array data;
  for (qint64 k = offset; k < qint64(matches.size()) && k < offset + limit; ++k) {
    const Instrument &i = *matches[size_t(k)];
    data.push_back(boost::json::object{
        {"Code", text(i.displayCode())},
        {"InstrumentID", text(i.instrumentId)},
        {"ExchangeID", text(i.exchange)},
        {"InstrumentName", text(i.name)},
        {"ExpireDate", text(i.expireDate.toString(Qt::ISODate))},
        {"ProductID", text(i.productId)},
        {"IsTrading", !isExpired(i, today)},
    });
  }
  const qint64 total = qint64(matches.size());
  c.reply(m, boost::json::object{
                 {"Data", std::move(data)}, {"Total", total}, {"HasMore", offset + limit < total}});
}

void CatalogService::_stockProfile(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!market::requireSignedIn(c, m)) return;
  const auto body = bodyObject(m);
  const QString code = body.empty() ? m.bodyString().trimmed() : fieldText(body, "code");
  if (code.isEmpty()) {
    c.reply(m, text(QStringLiteral("缺少股票代码")), false);
    return;
  }
  const Instrument *i = _market.find(code);
  if (!i || i->isFutures()) {
    c.reply(m, text(QStringLiteral("未找到该股票：%1").arg(code)), false);
    return;
  }
  // A code of the trader's own files has bars but no company facts: its
  // profile says what is known and leaves the rest empty.
  static const StockProfileFacts kNoFacts;
  const StockProfileFacts *known = _market.profileFacts(*i);
  const StockProfileFacts &facts = known ? *known : kNoFacts;
  const QDateTime now = _clock.now();
  const DayQuote q = _market.quote(*i, now);
  boost::json::array concepts;
  for (const QString &tag : facts.concepts) concepts.push_back(text(tag));
  c.reply(m, boost::json::object{
                 {"name", text(i->name)},
                 {"code", text(i->code)},
                 {"industry", text(facts.industry)},
                 {"region", text(facts.region)},
                 {"totalShares", facts.totalShares},
                 {"floatShares", facts.floatShares},
                 {"totalMarketValue", std::round(facts.totalShares * q.last)},
                 {"floatMarketValue", std::round(facts.floatShares * q.last)},
                 {"concepts", std::move(concepts)},
                 {"price", q.last},
                 {"updateTime", text(market::localText(now))},
                 {"source", text(_market.sourceName())},
             });
}

}  // namespace pqs
