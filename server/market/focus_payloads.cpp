/*
 * Turns one snapshot into the encoded pushes a client receives: four lists for each level, plus
 * the two signal messages. encodeFocusPayloads() builds each JSON body, and encodePush() wraps it
 * with its action and code and encodes it with the chosen compression. The result also keeps the
 * snapshot it was made from.
 */
#include "server/market/focus_payloads.h"

#include "server/chan/signal_strategies.h"

namespace pqs {
namespace {

boost::json::string js(const QString &s) {
  // The length is passed explicitly and counts UTF-8 bytes, not characters, which differ for
  // Chinese text.
  const QByteArray u = s.toUtf8();
  return boost::json::string(u.constData(), size_t(u.size()));
}

QByteArray encodePush(const QString &action, boost::json::value body, const QString &code,
                      pq::FrameCompression compression) {
  pq::NetSocketMessage m;
  m.doAction = action;
  m.code = code;
  m.body = std::move(body);
  return pq::encodeServerPayload(m, compression);
}

}  // namespace

QString levelAction(const char *kind, int level) {
  return QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(level);
}

boost::json::value strategyBatchBody(const Instrument &instrument, const InstrumentChan &chan) {
  // These point into `chan`, which must therefore stay alive until the batch is built.
  const FourLevels levels{&chan.levels[0], &chan.levels[1], &chan.levels[2], &chan.levels[3]};
  return buildStrategySignalBatch(
      instrument.code,
      instrument.kind == Instrument::Kind::Stock ? pq::MarketKind::stock : pq::MarketKind::futures,
      chan.structureRevision, levels);
}

boost::json::array buyAllLines(const Instrument &instrument, const InstrumentChan &chan) {
  boost::json::array lines;
  for (const auto &level : chan.levels)
    for (const auto &p : level.opportunities)
      lines.emplace_back(
          js(QStringLiteral("%1,%2 %3 %4,%5")
                 .arg(instrument.code, p.record.shortLabel(), level.period,
                      QString::number(p.record.triggerPrice, 'f', 2), p.record.status)));
  return lines;
}

std::shared_ptr<const FocusPayloads> encodeFocusPayloads(const Instrument &instrument,
                                                         ChanFeed::Snapshot chan,
                                                         pq::FrameCompression compression) {
  auto out = std::make_shared<FocusPayloads>();
  const QString &code = instrument.code;
  for (const auto &level : chan->levels) {
    // The slot comes from the level's own order, not its place in the loop, so order must be a
    // valid level number.
    auto &encoded = out->levels[size_t(level.order)];
    const int L = level.order;
    encoded[FocusPayloads::Bars] =
        encodePush(levelAction("AllChanBars", L), recordsJson(level.bars), code, compression);
    encoded[FocusPayloads::Fractals] =
        encodePush(levelAction("FenXingPoints", L), recordsJson(level.fractals), code, compression);
    encoded[FocusPayloads::Pivots] =
        encodePush(levelAction("ZhongShu", L), recordsJson(level.zhongshu), code, compression);
    encoded[FocusPayloads::Wght] =
        encodePush(levelAction("LastWGHT", L), level.wght, code, compression);
  }
  out->strategyBatch = encodePush(QStringLiteral("ChanStrategySignalBatchV1"),
                                  strategyBatchBody(instrument, *chan), code, compression);
  if (boost::json::array lines = buyAllLines(instrument, *chan); !lines.empty())
    out->buyAll = encodePush(QStringLiteral("UpdateBuyALL"), std::move(lines), code, compression);
  // Moved last, because every body above still reads the snapshot through this pointer.
  out->chan = std::move(chan);
  return out;
}

}  // namespace pqs
