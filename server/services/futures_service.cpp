/*
 * Serves futures subscriptions and bar queries on control connections. Both kinds of request wait
 * in _whenComputed for the contract's snapshot, after which a subscription is recorded and a query
 * answered with one page of bars and structures. Pushes start in _publish, which compares a
 * snapshot with what was last published for the contract and sends the difference to its
 * subscribers; the feed's update signal, the timer and new subscriptions all lead there. That
 * published state is shared by all subscribers of a contract, so a newcomer must be brought level
 * with it before the next difference goes out.
 */
#include "server/services/futures_service.h"

#include "server/market/chan_feed.h"
#include "server/market/market_clock.h"
#include "server/services/market_reply.h"
#include "server/services/request_body.h"
#include "wire/models/json_read.h"
#include "wire/models/kline_period.h"

#include <QSet>

#include <algorithm>

namespace pqs {
namespace {

using market::text;

// A futures period code ("15s", "1m", "5m", "30m") as its level; -1 when it is none.
int levelOfPeriod(const QString &period) {
  // The position in this table doubles as the index into the per-level arrays, so its order must
  // match theirs. Case and surrounding blanks are ignored: " 5M " finds "5m".
  const auto &periods = pq::klinePeriods(pq::MarketKind::futures);
  for (int level = 0; level < pq::kChanLevelCount; ++level)
    if (periods[size_t(level)].code.compare(period.trimmed(), Qt::CaseInsensitive) == 0)
      return level;
  return -1;
}

bool flag(const boost::json::object &body, std::string_view key) {
  // A missing key or a value of another type, such as 1 or "true", counts as false rather than as
  // an error.
  const auto *v = body.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

// A client's ISO 8601 date-time as market time (China local, held as UTC);
// a text without a zone is taken as market local time.
std::optional<QDateTime> marketTimeOf(const boost::json::object &body, std::string_view key) {
  const QString t = fieldText(body, key);
  if (t.isEmpty()) return std::nullopt;
  std::optional<QDateTime> parsed = pq::json::parseIsoDateTime(t);
  if (!parsed) return std::nullopt;
  QDateTime local = *parsed;
  // Shift first, then relabel: 01:00 UTC becomes 09:00 at +8, and the return below keeps that
  // 09:00 but marks it UTC. Bar ends get the same marking in barEnd, which is what makes the two
  // comparable.
  if (local.timeSpec() != Qt::LocalTime) local = local.toOffsetFromUtc(8 * 3600);
  return QDateTime(local.date(), local.time(), Qt::UTC);
}

// A bar's end as market time; its text is market local time.
QDateTime barEnd(const pq::ChanBar &bar) {
  const QDateTime local = QDateTime::fromString(bar.ohlcv.time.toQString(), Qt::ISODate);
  return QDateTime(local.date(), local.time(), Qt::UTC);
}

// Raw prices and volume decide whether a bar changed; containment and MACD
// values of older bars move with later bars and are not sent.
bool sameRawBar(const pq::ChanBar &a, const pq::ChanBar &b) {
  // The final flag counts as well, so a bar that closes without a further price change is still
  // sent once more as final.
  return a.index == b.index && a.isFinal == b.isFinal && a.ohlcv.time == b.ohlcv.time &&
         a.ohlcv.open == b.ohlcv.open && a.ohlcv.high == b.ohlcv.high &&
         a.ohlcv.low == b.ohlcv.low && a.ohlcv.close == b.ohlcv.close &&
         a.ohlcv.volume == b.ohlcv.volume;
}

// The contract a request names by "ExchangeID" and "InstrumentID"; refuses
// the request (its text after `prefix`) when there is none.
const Instrument *contractOf(const BarSource &market, ClientConnection &c,
                             const pq::NetSocketMessage &m, const boost::json::object &body,
                             const QString &prefix) {
  const QString exchange = fieldText(body, "ExchangeID");
  const QString instrumentId = fieldText(body, "InstrumentID");
  const Instrument *instrument = market.findFutures(exchange, instrumentId);
  // The refusal has already been sent when this returns null, so callers just return.
  if (!instrument)
    c.reply(m, text(prefix + QStringLiteral("未找到合约 %1:%2").arg(exchange, instrumentId)),
            false);
  return instrument;
}

}  // namespace

// True once no period and no batch is counted any more; _subscribe then drops the entry.
bool FuturesService::Subscription::empty() const {
  return batches == 0 && std::all_of(periods.begin(), periods.end(), [](int n) { return n == 0; });
}

FuturesService::FuturesService(ChannelServer &server, ChanFeed &feed, const MarketClock &clock,
                               const ServerLimits &limits, QObject *parent)
    : QObject(parent), _server(server), _feed(feed), _clock(clock), _limits(limits) {
  using Kind = ClientConnection::Kind;
  _server.handle(
      Kind::Control, QStringLiteral("SubscribeFutures"),
      [this](ClientConnection &c, const pq::NetSocketMessage &m) { _subscribe(c, m, true); });
  _server.handle(
      Kind::Control, QStringLiteral("UnsubscribeFutures"),
      [this](ClientConnection &c, const pq::NetSocketMessage &m) { _subscribe(c, m, false); });
  _server.handle(Kind::Control, QStringLiteral("GetFuturesBars"),
                 [this](ClientConnection &c, const pq::NetSocketMessage &m) { _bars(c, m); });
  // Subscriptions are keyed by raw connection pointer and pushes go straight to those keys, so a
  // closed connection must leave the table at once.
  connect(&_server, &ChannelServer::connectionClosed, this,
          [this](ClientConnection *c) { _subscriptions.remove(c); });
  connect(&_live, &QTimer::timeout, this, &FuturesService::tick);
  // A subscribed contract is kept whatever the budget: its pushes are the
  // difference between two of its computations.
  _feed.addFollowers([this](const QString &code) {
    return std::any_of(_subscriptions.cbegin(), _subscriptions.cend(),
                       [&code](const auto &perConnection) { return perConnection.contains(code); });
  });
  // Subscribers hear of a new market step as soon as it is computed.
  connect(&_feed, &ChanFeed::updated, this, [this](const QString &code) {
    // Contracts without published state are skipped: their first _publish comes from a
    // subscription or a tick.
    const Instrument *i = _feed.source().find(code);
    if (i && _published.find(code) != _published.end()) _publish(*i, *_feed.latest(*i));
  });
  _live.start(kLiveTickMs);
}

// Runs `then` with the contract's snapshot, holding one of the connection's deferred slots
// meanwhile. At the limit the request is refused here and `then` is not called.
void FuturesService::_whenComputed(ClientConnection &c, const pq::NetSocketMessage &m,
                                   const Instrument &instrument, ChanFeed::Done then) {
  if (c.deferredRequests >= _limits.deferredPerConnection) {
    c.reply(m, text(QStringLiteral("请求过于频繁，请稍后再试")), false);
    return;
  }
  ++c.deferredRequests;
  _feed.whenComputed(instrument, &c, [&c, then = std::move(then)](const ChanFeed::Snapshot &chan) {
    // The slot is given back before the open check, and before `then`, which may take another one.
    --c.deferredRequests;
    if (c.isOpen()) then(chan);
  });
}

// A level of 0 or more selects the connections counting that period; a negative level selects
// those that take structure batches.
QList<ClientConnection *> FuturesService::_subscribers(const QString &code, int level) const {
  QList<ClientConnection *> out;
  for (auto it = _subscriptions.constBegin(); it != _subscriptions.constEnd(); ++it) {
    const auto sub = it.value().constFind(code);
    if (sub == it.value().constEnd()) continue;
    if (level < 0 ? sub->batches > 0 : sub->periods[size_t(level)] > 0) out << it.key();
  }
  return out;
}

void FuturesService::_subscribe(ClientConnection &c, const pq::NetSocketMessage &m, bool on) {
  const QString verb = on ? QStringLiteral("订阅") : QStringLiteral("取消订阅");
  if (!market::requireSignedIn(c, m)) return;
  const auto body = bodyObject(m);
  const Instrument *instrument =
      contractOf(_feed.source(), c, m, body, verb + QStringLiteral("失败："));
  if (!instrument) return;
  std::array<bool, pq::kChanLevelCount> levels{};
  const auto *periods = body.if_contains("Periods");
  // No "Periods", or an empty list, means every level, for unsubscribing too.
  if (!periods || !periods->is_array() || periods->get_array().empty()) {
    levels.fill(true);
  } else {
    for (const auto &p : periods->get_array()) {
      const QString period = p.is_string() ? pq::json::fromUtf8(p.get_string()) : QString();
      const int level = levelOfPeriod(period);
      // One unknown period refuses the whole request, before any count has changed.
      if (level < 0) {
        c.reply(m, text(QStringLiteral("%1失败：不支持的周期 %2").arg(verb, period)), false);
        return;
      }
      // A flag rather than a count: a period listed twice in one request still counts once.
      levels[size_t(level)] = true;
    }
  }
  const bool batches = flag(body, "SupportsChanBatch");
  const QString code = instrument->displayCode();

  if (!on) {
    auto perConnection = _subscriptions.find(&c);
    // Checked with contains() first, because the operator[] below would create an entry for a
    // contract that was not subscribed.
    if (perConnection == _subscriptions.end() || !perConnection->contains(instrument->code)) {
      c.reply(m, text(QStringLiteral("取消订阅失败：未订阅该合约")), false, code);
      return;
    }
    // Subscriptions are counted: after two for "1m", one cancellation leaves 1 and the bars keep
    // coming. Counts stop at zero, so cancelling a period that was not subscribed changes nothing.
    Subscription &sub = (*perConnection)[instrument->code];
    for (size_t level = 0; level < size_t(pq::kChanLevelCount); ++level)
      if (levels[level] && sub.periods[level] > 0) --sub.periods[level];
    if (batches && sub.batches > 0) --sub.batches;
    // Emptied entries must go, since the follower check and tick() look at the presence of a code,
    // not at its counts; a leftover would keep the contract being computed.
    if (sub.empty()) perConnection->remove(instrument->code);
    if (perConnection->isEmpty()) _subscriptions.erase(perConnection);
    c.reply(m, text(QStringLiteral("取消订阅成功")), true, code);
    return;
  }

  const bool includeCurrent = flag(body, "IncludeCurrent");
  // Runs once the snapshot is there, so everything but the connection is captured by value;
  // _whenComputed checks that the connection is still open.
  _whenComputed(c, m, *instrument, [=, this, &c](const ChanFeed::Snapshot &chan) {
    // Existing subscribers get what changed first, so the newcomer's full
    // batch and the next increments start from the same state.
    _publish(*instrument, *chan);
    Subscription &sub = _subscriptions[&c][instrument->code];
    for (size_t level = 0; level < size_t(pq::kChanLevelCount); ++level)
      if (levels[level]) ++sub.periods[level];
    if (batches) ++sub.batches;
    c.reply(m, text(QStringLiteral("订阅成功")), true, code);

    // Read after _publish, so it describes the state from which the next increments are taken.
    const Published &published = _published[instrument->code];
    if (includeCurrent) {
      // Sends the newest bar of each requested level, finished or not, to this connection alone.
      for (size_t level = 0; level < size_t(pq::kChanLevelCount); ++level)
        if (levels[level] && !chan->levels[level].bars.empty())
          _pushBars(*instrument, chan->levels[level], chan->levels[level].bars.size() - 1,
                    published.stepStamp, {&c});
    }
    if (batches)
      c.push(QStringLiteral("FuturesChanBatch"),
             futuresChanBatch(published.structureRevision, published.structures, nullptr), code);
  });
}

void FuturesService::_pushBars(const Instrument &instrument, const ChanLevelResult &level,
                               std::size_t from, qint64 revision,
                               const QList<ClientConnection *> &to) {
  if (to.isEmpty()) return;
  // The market keeps no settlement: the previous close is what a day's
  // change is measured against.
  const double previousClose = _feed.source().quote(instrument, _clock.now()).prevClose;
  for (const pq::FuturesBar &bar : futuresBarsOf(instrument, level, from, revision)) {
    boost::json::object body{{"Type", "Bar"}, {"Bar", futuresBarJson(instrument, bar)}};
    // Left out when there is no positive previous close to measure against.
    if (previousClose > 0) body["PreClose"] = previousClose;
    for (ClientConnection *c : to) c->push(QStringLiteral("FuturesBar"), body, bar.code);
  }
}

// Brings subscribers from the last published state to `chan`. The feed signal, tick() and
// _subscribe may all offer the same step; its stamp lets it through once.
void FuturesService::_publish(const Instrument &instrument, const InstrumentChan &chan) {
  Published &p = _published[instrument.code];
  if (p.stepStamp == chan.stepStamp) return;
  // A negative stamp marks a contract not published before. That pass just records the state, as
  // there is nothing to take a difference from.
  const bool first = p.stepStamp < 0;
  p.stepStamp = chan.stepStamp;

  for (size_t L = 0; L < size_t(pq::kChanLevelCount); ++L) {
    const auto &bars = chan.levels[L].bars;
    if (bars.empty()) continue;
    // From the last bar sent (when it changed since) to the newest.
    std::size_t from = bars.size() - 1;
    if (const auto &last = p.lastBars[L]) {
      // Positions shift when the oldest bars change, so the last sent bar is located by index.
      // With bars starting at index 100 and 120 sent last, pos is 20: sending resumes at 20 if
      // that bar changed, else at 21.
      const qint64 pos = last->index - bars.front().index;
      if (pos < 0) {
        // The last sent bar is older than all bars held, so everything qualifies, up to the cap
        // below.
        from = 0;
      } else if (pos < qint64(bars.size())) {
        from = size_t(pos) + (sameRawBar(bars[size_t(pos)], *last) ? 1 : 0);
      }
      // After a long gap just the newest kMaxCatchUpBars go out. A `from` equal to the size,
      // meaning nothing new, passes through unchanged.
      from = std::max<std::size_t>(
          from, bars.size() > kMaxCatchUpBars ? bars.size() - kMaxCatchUpBars : 0);
    }
    // Recorded even when nobody takes this level, so a later subscriber does not set off a
    // catch-up for the others.
    p.lastBars[L] = bars.back();
    if (!first && from < bars.size())
      _pushBars(instrument, chan.levels[L], from, chan.stepStamp,
                _subscribers(instrument.code, int(L)));
  }

  FuturesStructures now;
  for (size_t L = 0; L < size_t(pq::kChanLevelCount); ++L)
    now[L] = FuturesLevelStructures::of(chan.levels[L]);
  // Unchanged structures keep their earlier revision, which can therefore lag behind the step
  // stamp.
  if (!first && now == p.structures) return;
  if (!first) {
    const auto to = _subscribers(instrument.code, -1);
    if (!to.isEmpty()) {
      // One difference fits all receivers, because each got the full batch of the published state
      // on subscribing.
      const boost::json::object batch = futuresChanBatch(chan.stepStamp, now, &p.structures);
      for (ClientConnection *c : to)
        c->push(QStringLiteral("FuturesChanBatch"), batch, instrument.displayCode());
    }
  }
  // Must follow the pushes, which are computed against the old structures.
  p.structures = std::move(now);
  // Market steps only grow, so revisions keep rising across restarts too.
  p.structureRevision = chan.stepStamp;
}

void FuturesService::tick() {
  // Gathered into a set so that a contract shared by several connections is refreshed once per
  // tick.
  QSet<QString> codes;
  for (const auto &perConnection : std::as_const(_subscriptions))
    for (auto it = perConnection.constBegin(); it != perConnection.constEnd(); ++it)
      codes.insert(it.key());
  for (const QString &code : codes) {
    const Instrument *i = _feed.source().find(code);
    if (!i) continue;
    _feed.refresh(*i);  // what changed is published when it lands
    if (const ChanFeed::Snapshot chan = _feed.latest(*i)) _publish(*i, *chan);
  }
}

void FuturesService::_bars(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!market::requireSignedIn(c, m)) return;
  const auto body = bodyObject(m);
  const Instrument *instrument = contractOf(_feed.source(), c, m, body, QString());
  if (!instrument) return;
  const QString period = fieldText(body, "Period");
  const int L = levelOfPeriod(period);
  if (L < 0) {
    c.reply(m, text(QStringLiteral("不支持的周期 %1").arg(period)), false);
    return;
  }
  const auto from = marketTimeOf(body, "From");
  const auto to = marketTimeOf(body, "To");
  // marketTimeOf gives nothing both for an absent and for an unreadable time; a non-empty text
  // tells the second case, which is refused.
  if ((!fieldText(body, "From").isEmpty() && !from) || (!fieldText(body, "To").isEmpty() && !to)) {
    c.reply(m, text(QStringLiteral("时间格式错误")), false);
    return;
  }
  bool limitGiven = false;
  const qint64 askedLimit = fieldText(body, "Limit").toLongLong(&limitGiven);
  // A missing or unreadable limit becomes kBarLimit; others are clamped, so 0 or -5 gives 1.
  // _answerBars relies on at least 1.
  const BarsQuery query{L, from, to,
                        std::clamp<qint64>(limitGiven ? askedLimit : kBarLimit, 1, kBarLimit)};

  // Up to now the cached structures serve; a window that ends before the
  // newest bar began is computed as the market stood then.
  _whenComputed(c, m, *instrument, [=, this, &c](const ChanFeed::Snapshot &live) {
    const int seconds = ChanFeed::periodSeconds(*instrument, L);
    const auto &liveBars = live->levels[size_t(L)].bars;
    // A 5m bar ending at 10:05 began at 10:00: a "To" of 09:59 is historic, while 10:00 is served
    // from the live snapshot.
    const bool historic =
        to && !liveBars.empty() && *to < barEnd(liveBars.back()).addSecs(-seconds);
    if (!historic) {
      _answerBars(c, m, *instrument, query, *live, *live, false);
      return;
    }
    // _whenComputed has already released its slot, so the second computation takes one of its own.
    ++c.deferredRequests;
    _feed.computeAtLater(*instrument, *to, &c, [=, this, &c](const InstrumentChan &past) {
      --c.deferredRequests;
      if (c.isOpen()) _answerBars(c, m, *instrument, query, *live, past, true);
    });
  });
}

// `chan` supplies the bars and structures, `live` the revision stamp; they are the same snapshot
// unless the request is historic.
void FuturesService::_answerBars(ClientConnection &c, const pq::NetSocketMessage &m,
                                 const Instrument &instrument, const BarsQuery &query,
                                 const InstrumentChan &live, const InstrumentChan &chan,
                                 bool historic) {
  const int L = query.level;
  const auto &from = query.from;
  const auto &to = query.to;
  const qint64 limit = query.limit;
  const ChanLevelResult &level = chan.levels[size_t(L)];

  // The window is [first, end). A historic one drops bars ending after `to`: with 10:02, the 5m
  // bar ending at 10:00 stays and the one ending at 10:05 goes. `historic` is tested before `to`
  // is read, as `to` may be unset.
  std::size_t first = 0, end = level.bars.size();
  while (end > 0 && historic && barEnd(level.bars[end - 1]) > *to) --end;
  // A bar ending exactly at `from` is kept. `first` stops at `end`, so the subtraction below
  // cannot wrap.
  if (from)
    while (first < end && barEnd(level.bars[first]) < *from) ++first;
  const bool cut = end - first > std::size_t(limit);
  // The newest bars win: 300 in the window with a limit of 100 leaves the last 100.
  if (cut) first = end - std::size_t(limit);

  pq::FuturesBarsPage page;
  auto raw = futuresBarsOf(instrument, level, first, live.stepStamp);
  // futuresBarsOf runs to the level's last bar, so those beyond `end` are cut off here.
  raw.resize(end - first);
  page.bars = std::move(raw);
  if (first < end) {
    // Structures are matched by bar index, not by position in the list. A fractal needs its middle
    // bar in the window; a pivot needs those of its first and last members, so one that straddles
    // an edge is left out.
    const qint64 lo = level.bars[first].index, hi = level.bars[end - 1].index;
    page.chanData.bars = std::vector<pq::ChanBar>(level.bars.begin() + qsizetype(first),
                                                  level.bars.begin() + qsizetype(end));
    std::vector<pq::ChanFractal> fractals;
    for (const auto &f : level.fractals)
      if (f.middleBar.index >= lo && f.middleBar.index <= hi) fractals.push_back(f);
    std::vector<pq::ChanZhongShu> pivots;
    for (const auto &z : level.zhongshu)
      if (!z.members.empty() && z.members.front().middleBar.index >= lo &&
          z.members.back().middleBar.index <= hi)
        pivots.push_back(z);
    page.chanData.fractals = std::move(fractals);
    page.chanData.zhongshu = std::move(pivots);
  }
  // These two describe the whole level, whatever window was asked for.
  page.chanData.wght = std::make_shared<const boost::json::value>(level.wght);
  page.chanData.currentSignal = currentStructureSignal(level);
  page.historyComplete = true;  // the model reaches back to its epoch
  page.localCount = std::int64_t(end - first);
  page.externalCount = 0;

  boost::json::object out = page.toJson();
  out["CurrentIncluded"] = end > first && !level.bars[end - 1].isFinal;
  // `cut` implies at least one bar, since the limit is 1 or more, so front() exists. The cursor is
  // the start of the oldest bar sent.
  if (cut) out["NextCursor"] = text(page.bars.front().startTime.toString(Qt::ISODate));
  c.reply(m, std::move(out), true, instrument.displayCode());
}

}  // namespace pqs
