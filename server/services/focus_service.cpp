#include "server/services/focus_service.h"

#include "server/chan/chan_diff.h"
#include "server/services/request_body.h"
#include "server/store/subscription_store.h"
#include "wire/json_text.h"
#include "wire/log.h"
#include "wire/models/chan_keys.h"
#include "wire/models/kline_period.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSet>

namespace pqs {
namespace {

using Kind = ClientConnection::Kind;

boost::json::string js(const QString &s) {
  const QByteArray u = s.toUtf8();
  return boost::json::string(u.constData(), size_t(u.size()));
}

// The checkpoint level objects by order; a malformed checkpoint counts as
// "holds nothing", which only costs a full resend.
QHash<int, boost::json::object> checkpointLevels(const pq::NetSocketMessage &m) {
  QHash<int, boost::json::object> out;
  const auto body = bodyObject(m);
  const auto *levels = body.if_contains("levels");
  if (!levels || !levels->is_array()) return out;
  for (const auto &v : levels->get_array()) {
    const auto *o = v.if_object();
    if (!o) continue;
    const auto *order = o->if_contains("order");
    if (order && order->is_int64() && order->get_int64() >= 0 &&
        order->get_int64() < pq::kChanLevelCount)
      out.insert(int(order->get_int64()), *o);
  }
  return out;
}

// Position of the first bar the client lacks, or -1 when it must get all
// bars: the newest anchor of the checkpoint that matches our bar wins.
qsizetype barsFrom(const std::vector<pq::ChanBar> &bars, const boost::json::object &level) {
  if (bars.empty()) return -1;
  const auto *anchors = level.if_contains("anchors");
  if (!anchors || !anchors->is_array()) return -1;
  const qint64 first = bars.front().index;
  for (const auto &a : anchors->get_array()) {  // highest position first
    const auto *o = a.if_object();
    if (!o) continue;
    const auto *index = o->if_contains("index");
    if (!index || !index->is_int64()) continue;
    const qint64 i = index->get_int64();
    if (i < first || i > bars.back().index) continue;
    const auto &bar = bars[size_t(i - first)];
    const auto *key = o->if_contains("key");
    if (bar.index == i && key && key->is_string() && pq::barKey(bar) == key->get_string())
      return qsizetype(i - first) + 1;
  }
  return -1;
}

// Position of the client's last item in our list, or -1 when the client
// must get the whole list (it holds none, or something we do not have).
template <class T, class KeyFn>
qsizetype tailFrom(const std::vector<T> &items, const boost::json::object &level,
                   std::string_view countKey, std::string_view tailKey, KeyFn key) {
  const auto *wanted = level.if_contains(tailKey);
  const auto *count = level.if_contains(countKey);
  if (!wanted || !wanted->is_string() || wanted->get_string().empty() || !count ||
      !count->is_int64())
    return -1;
  for (qsizetype i = qsizetype(items.size()) - 1; i >= 0; --i)
    if (key(items[size_t(i)]) == wanted->get_string()) return count->get_int64() == i + 1 ? i : -1;
  return -1;
}

QString randomSyncId() {
  return QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 16);
}

}  // namespace

FocusService::FocusService(ChannelServer &server, ChanFeed &feed, SubscriptionStore &subscriptions,
                           const ServerLimits &limits, QObject *parent)
    : QObject(parent),
      _server(server),
      _feed(feed),
      _subscriptions(subscriptions),
      _limits(limits) {
  auto on = [this](const char *name,
                   void (FocusService::*fn)(ClientConnection &, const pq::NetSocketMessage &)) {
    _server.handle(
        Kind::Control, QString::fromLatin1(name),
        [this, fn](ClientConnection &c, const pq::NetSocketMessage &m) { (this->*fn)(c, m); });
  };
  on("FocusCode", &FocusService::_focusCode);
  on("InitCode", &FocusService::_initCode);
  on("DeleteCode", &FocusService::_deleteCode);
  _encoders.setMaxThreadCount(int(std::max<qint64>(1, _limits.computeThreads)));
  connect(&_live, &QTimer::timeout, this, &FocusService::tick);
  connect(&_feed, &ChanFeed::updated, this, &FocusService::_onUpdated);
  connect(&_server, &ChannelServer::connectionClosed, this, [this](ClientConnection *c) {
    _loading.remove(c);
    _waiting.removeIf([c](const auto &it) { return it->connection == c || !it->connection; });
  });
  connect(&_feed, &ChanFeed::dropped, this, [this](const QString &code) {
    _payloads.remove(code);
    _resumeWaiting(code);
  });
  // The code a signed-in client follows is kept: its live pushes are the
  // difference between two of its computations.
  _feed.addFollowers([this](const QString &code) { return _focusedCodes().contains(code); });
  _live.start(kLiveTickMs);
}

FocusService::~FocusService() {
  _encoders.waitForDone();
}

ClientConnection *FocusService::_dataConnection(ClientConnection &control) const {
  if (control.personId == 0) return nullptr;
  for (auto *d : _server.dataConnectionsOf(control.personId))
    if (d->authenticated && d->isOpen()) return d;
  return nullptr;
}

ClientConnection *FocusService::_streamTarget(ClientConnection &control) const {
  ClientConnection *d = _dataConnection(control);
  return d ? d : &control;
}

namespace {

// What one level's client lacks: per list, nothing, a tail, or everything.
struct LevelChanges {
  TailChange bars, fractals, pivots;
  bool wght = true;
};

// Whole lists come from `encoded` when given; tails are encoded here.
void pushLevel(ClientConnection &to, const QString &code, const ChanLevelResult &level,
               const LevelChanges &changes, const std::array<QByteArray, 4> *encoded = nullptr) {
  const int L = level.order;
  auto pushList = [&](const char *fullKind, const char *tailKind, const auto &items,
                      const TailChange &change, FocusPayloads::List list) {
    if (change.kind == TailChange::Kind::full && encoded)
      to.sendPayload((*encoded)[list]);
    else if (change.kind == TailChange::Kind::full)
      to.push(levelAction(fullKind, L), recordsJson(items), code);
    else if (change.kind == TailChange::Kind::tail)
      to.push(levelAction(tailKind, L), recordsJson(items, change.from), code);
  };
  pushList("AllChanBars", "LastChangedKLine", level.bars, changes.bars, FocusPayloads::Bars);
  pushList("FenXingPoints", "FenXingPointsUpdate", level.fractals, changes.fractals,
           FocusPayloads::Fractals);
  pushList("ZhongShu", "ZhongShuUpdate", level.zhongshu, changes.pivots, FocusPayloads::Pivots);
  if (changes.wght && encoded)
    to.sendPayload((*encoded)[FocusPayloads::Wght]);
  else if (changes.wght)
    to.push(levelAction("LastWGHT", L), level.wght, code);
}

// A position from the checkpoint comparison as a change: -1 sends the whole
// list, a position inside the list sends the tail from there.
TailChange fromPosition(qsizetype position, size_t size) {
  if (position < 0) return {TailChange::Kind::full, 0};
  if (size_t(position) < size) return {TailChange::Kind::tail, size_t(position)};
  return {};
}

// What a client whose checkpoint holds `checkpoint` (none: nothing) lacks.
LevelChanges checkpointChanges(const ChanLevelResult &level,
                               const boost::json::object *checkpoint) {
  LevelChanges changes;
  changes.bars =
      fromPosition(checkpoint ? barsFrom(level.bars, *checkpoint) : -1, level.bars.size());
  // The client's last fractal or pivot needs no resend unless more follow it.
  const qsizetype fractalStart = checkpoint ? tailFrom(level.fractals, *checkpoint, "fractalCount",
                                                       "fractalTailKey", pq::fractalKey)
                                            : -1;
  changes.fractals = fractalStart >= 0 && size_t(fractalStart + 1) >= level.fractals.size()
                         ? TailChange{}
                         : fromPosition(fractalStart, level.fractals.size());
  const qsizetype pivotStart = checkpoint ? tailFrom(level.zhongshu, *checkpoint, "zhongshuCount",
                                                     "zhongshuTailKey", pq::pivotKey)
                                          : -1;
  changes.pivots = pivotStart >= 0 && size_t(pivotStart + 1) >= level.zhongshu.size()
                       ? TailChange{}
                       : fromPosition(pivotStart, level.zhongshu.size());
  return changes;
}

// What changed from one computation of a code to the next, per level: the
// same for every client that holds the first.
std::array<LevelChanges, pq::kChanLevelCount> changesBetween(const InstrumentChan &before,
                                                             const InstrumentChan &now) {
  std::array<LevelChanges, pq::kChanLevelCount> changes;
  for (size_t L = 0; L < changes.size(); ++L) {
    const auto &was = before.levels[L];
    const auto &is = now.levels[L];
    changes[L] = {barChange(was.bars, is.bars), fractalChange(was.fractals, is.fractals),
                  zhongShuChange(was.zhongshu, is.zhongshu), was.wght != is.wght};
  }
  return changes;
}

}  // namespace

void FocusService::_pushSignals(ClientConnection &control, const Instrument &instrument,
                                const InstrumentChan &chan, const FocusPayloads *encoded) {
  ClientConnection *to = _streamTarget(control);
  // The strategy batch is read on the data channel only.
  if (ClientConnection *data = _dataConnection(control)) {
    if (encoded)
      data->sendPayload(encoded->strategyBatch);
    else
      data->push(QStringLiteral("ChanStrategySignalBatchV1"), strategyBatchBody(instrument, chan),
                 instrument.code);
  }
  if (encoded) {
    if (!encoded->buyAll.isEmpty()) to->sendPayload(encoded->buyAll);
  } else if (boost::json::array lines = buyAllLines(instrument, chan); !lines.empty()) {
    to->push(QStringLiteral("UpdateBuyALL"), std::move(lines), instrument.code);
  }
}

std::shared_ptr<const FocusPayloads> FocusService::_payloadsFor(const Instrument &instrument,
                                                                const ChanFeed::Snapshot &chan) {
  Encoding &e = _payloads[instrument.code];
  if (e.done && e.done->chan == chan) return e.done;
  if (!e.encoding) {
    e.encoding = true;
    _encoders.start([this, &instrument, chan, compression = _server.compression()] {
      auto encoded = encodeFocusPayloads(instrument, chan, compression);
      QMetaObject::invokeMethod(
          this,
          [this, &instrument, encoded] {
            // A code dropped meanwhile keeps nothing.
            if (!_feed.latest(instrument)) {
              _payloads.remove(instrument.code);
              return;
            }
            Encoding &landed = _payloads[instrument.code];
            landed.encoding = false;
            landed.done = encoded;
            _resumeWaiting(instrument.code);
          },
          Qt::QueuedConnection);
    });
  }
  return nullptr;
}

void FocusService::_focusCode(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (c.personId == 0) {
    c.reply(m, js(QStringLiteral("请先登录")), false);
    return;
  }
  const Instrument *instrument = _feed.source().find(m.code.value_or(QString()));
  if (!instrument) {
    c.reply(m, js(QStringLiteral("未知代码")), false);
    return;
  }
  c.focusedCode = instrument->code;
  // Live changes go only to a client that holds the code's lists: a tail
  // pushed while it still waits for "正在加载" to pass finds nothing to join.
  if (c.syncedCode != instrument->code) c.syncedCode.clear();
  _feed.touch(*instrument);
  _answerFocus(c, m, *instrument, QDeadlineTimer(std::chrono::milliseconds(_limits.focusWaitMs)));
}

void FocusService::_answerFocus(ClientConnection &c, const pq::NetSocketMessage &m,
                                const Instrument &instrument, QDeadlineTimer deadline) {
  // "正在加载" makes the client ask again a second later, so it is also the
  // answer while this connection's loads or unsent stream are at their bound.
  if (!_feed.isReady(instrument)) {
    QSet<QString> &mine = _loading[&c];
    mine.removeIf([this](const QString &code) {
      const Instrument *i = _feed.source().find(code);
      return !i || !_feed.isLoading(*i);
    });
    const bool started =
        mine.contains(instrument.code) || mine.size() < _limits.focusLoadsPerConnection;
    if (started) {
      mine.insert(instrument.code);
      _feed.ready(instrument);
    }
    if (!started || !_wait(c, m, instrument, deadline))
      _replyLoading(c, m, instrument, "computing");
    return;
  }
  ClientConnection *to = _streamTarget(c);
  if (to->unsentBytes() > _limits.maxUnsentBytes || c.unsentBytes() > _limits.maxUnsentBytes) {
    _replyLoading(c, m, instrument, "stream backlog");
    return;
  }
  const ChanFeed::Snapshot latest = _feed.latest(instrument);
  const auto held = checkpointLevels(m);
  std::array<LevelChanges, pq::kChanLevelCount> changes;
  const auto lacking = [&](const InstrumentChan &chan) {
    bool wholeBars = false;
    for (const auto &level : chan.levels) {
      const auto it = held.constFind(level.order);
      LevelChanges &change = changes[size_t(level.order)];
      change = checkpointChanges(level, it == held.constEnd() ? nullptr : &it.value());
      wholeBars = wholeBars || change.bars.kind == TailChange::Kind::full;
    }
    return wholeBars;
  };
  // Whole bar lists are encoded once per snapshot on a worker; a client that
  // holds the bars gets the tails, and the few structures it lacks, encoded
  // here instead.
  ChanFeed::Snapshot chan = latest;
  std::shared_ptr<const FocusPayloads> encoded;
  if (lacking(*latest)) {
    encoded = _payloadsFor(instrument, latest);
    if (!encoded) {
      // The lists of an earlier computation go with what changed since:
      // a market that moves faster than its lists are encoded would
      // otherwise never be streamed.
      encoded = _payloads.value(instrument.code).done;
      if (!encoded) {
        if (!_wait(c, m, instrument, deadline)) _replyLoading(c, m, instrument, "encoding");
        return;
      }
      chan = encoded->chan;
      lacking(*chan);
    }
  }
  const QString syncId = randomSyncId();
  c.reply(m, boost::json::object{{"syncId", js(syncId)}});
  c.syncedCode = instrument.code;
  int wholeLevels = 0;
  for (const auto &level : chan->levels) {
    const LevelChanges &change = changes[size_t(level.order)];
    wholeLevels += change.bars.kind == TailChange::Kind::full;
    pushLevel(*to, instrument.code, level, change,
              encoded ? &encoded->levels[size_t(level.order)] : nullptr);
  }
  if (chan != latest) {
    const auto since = changesBetween(*chan, *latest);
    for (const auto &level : latest->levels)
      pushLevel(*to, instrument.code, level, since[size_t(level.order)]);
  }
  pq::logLine(QStringLiteral("[server] FocusCode %1 on #%2: streamed, %3 of %4 levels whole%5")
                  .arg(instrument.code)
                  .arg(c.id())
                  .arg(wholeLevels)
                  .arg(chan->levels.size())
                  .arg(chan != latest ? QStringLiteral(", then what changed since") : QString()));
  _pushSignals(c, instrument, *latest, chan == latest ? encoded.get() : nullptr);
  to->push(QStringLiteral("SyncComplete"), boost::json::object{{"syncId", js(syncId)}},
           instrument.code);
}

bool FocusService::_wait(ClientConnection &c, const pq::NetSocketMessage &m,
                         const Instrument &instrument, QDeadlineTimer deadline) {
  if (deadline.hasExpired() || c.deferredRequests >= _limits.deferredPerConnection) return false;
  ++c.deferredRequests;
  const quint64 id = ++_waitIds;
  _waiting.insert(id, Waiting{&c, m, instrument.code, deadline});
  QTimer::singleShot(int(deadline.remainingTime()), &c, [this, id] { _resume(id, true); });
  return true;
}

void FocusService::_resumeWaiting(const QString &code) {
  QList<quint64> ids;
  for (auto it = _waiting.constBegin(); it != _waiting.constEnd(); ++it)
    if (it->code == code) ids << it.key();
  for (const quint64 id : ids) _resume(id, false);
}

void FocusService::_resume(quint64 id, bool timedOut) {
  const auto it = _waiting.find(id);
  if (it == _waiting.end()) return;
  const Waiting w = *it;
  _waiting.erase(it);
  if (!w.connection) return;
  ClientConnection &c = *w.connection;
  --c.deferredRequests;
  const Instrument *instrument = _feed.source().find(w.code);
  if (!c.isOpen() || c.personId == 0 || !instrument) return;
  // A newer focus has taken over: the client drops this answer quietly.
  if (c.focusedCode != w.code) {
    _replyLoading(c, w.message, *instrument, "superseded");
    return;
  }
  _answerFocus(c, w.message, *instrument, timedOut ? QDeadlineTimer(0) : w.deadline);
}

void FocusService::warmFavourites(qint64 personId) {
  // Half the budget at most, so that a sign-in never pushes out everything
  // other clients have open.
  const qint64 most = std::max<qint64>(1, _limits.computedCodes / 2);
  qint64 warmed = 0;
  for (const auto &favourite : _subscriptions.list(personId)) {
    if (warmed >= most) break;
    const Instrument *instrument = _feed.source().find(favourite.code);
    if (!instrument || _feed.isReady(*instrument) || _feed.isLoading(*instrument)) continue;
    _warmed.insert(instrument->code);
    _feed.warm(*instrument);
    ++warmed;
  }
}

void FocusService::_replyLoading(ClientConnection &c, const pq::NetSocketMessage &m,
                                 const Instrument &instrument, const char *why) {
  pq::logLine(QStringLiteral("[server] FocusCode %1 on #%2: 正在加载 (%3)")
                  .arg(instrument.code)
                  .arg(c.id())
                  .arg(QLatin1String(why)));
  c.reply(m, js(QStringLiteral("正在加载")));
}

QSet<QString> FocusService::_focusedCodes() const {
  QSet<QString> focused;
  for (auto *c : _server.connections())
    if (c->kind() == Kind::Control && c->personId != 0 && !c->focusedCode.isEmpty())
      focused.insert(c->focusedCode);
  return focused;
}

void FocusService::tick() {
  for (const QString &code : _focusedCodes()) {
    const Instrument *instrument = _feed.source().find(code);
    if (instrument && _feed.isReady(*instrument)) _feed.refresh(*instrument);
  }
}

void FocusService::_onUpdated(const QString &code, const ChanFeed::Snapshot &before, bool changed) {
  const Instrument *instrument = _feed.source().find(code);
  const ChanFeed::Snapshot now = instrument ? _feed.latest(*instrument) : nullptr;
  // A warmed favourite is opened with everything: its lists are encoded now.
  if (now && _warmed.remove(code)) _payloadsFor(*instrument, now);
  _resumeWaiting(code);
  if (!before || !changed || !now) return;
  const auto changes = changesBetween(*before, *now);
  for (auto *c : _server.connections()) {
    if (c->kind() != Kind::Control || c->personId == 0 || c->syncedCode != code) continue;
    ClientConnection *to = _streamTarget(*c);
    for (size_t L = 0; L < changes.size(); ++L) pushLevel(*to, code, now->levels[L], changes[L]);
    _pushSignals(*c, *instrument, *now);
  }
}

void FocusService::_initCode(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (c.personId == 0) {
    c.reply(m, js(QStringLiteral("请先登录")), false);
    return;
  }
  const Instrument *instrument = _feed.source().find(m.code.value_or(QString()));
  if (!instrument) {
    c.reply(m, js(QStringLiteral("订阅失败：未知代码")), false);
    return;
  }
  const QString kind =
      instrument->kind == Instrument::Kind::Stock ? QStringLiteral("gp") : QStringLiteral("qh");
  if (!_subscriptions.add(c.personId, instrument->code, kind,
                          QDateTime::currentMSecsSinceEpoch())) {
    c.reply(m, js(QStringLiteral("已经订阅")), true, instrument->code);
    return;
  }
  c.reply(m, js(QStringLiteral("订阅成功")), true, instrument->code);
}

void FocusService::_deleteCode(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (c.personId == 0) {
    c.reply(m, js(QStringLiteral("请先登录")), false);
    return;
  }
  const Instrument *instrument = _feed.source().find(m.code.value_or(QString()));
  const QString code =
      instrument ? instrument->code : m.code.value_or(QString()).trimmed().toLower();
  if (!_subscriptions.remove(c.personId, code)) {
    c.reply(m, js(QStringLiteral("取消订阅失败：未订阅该代码")), false);
    return;
  }
  c.reply(m, js(QStringLiteral("取消订阅成功")), true, code);
}

}  // namespace pqs
