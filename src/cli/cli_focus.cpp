#include "cli/cli_focus.h"

#include "cli/cli_output.h"
#include "data/socket/user_facing_error.h"
#include "data/util/completer.h"
#include "wire/json_text.h"
#include "wire/models/kline_period.h"

namespace pq::cli {
namespace {

// Completes once the data channel is authenticated, or fails after `wait`.
QCoro::Task<void> dataChannelReady(SocketClient &client, std::chrono::milliseconds wait) {
  if (client.dataChannelConnected()) co_return;
  Completer<bool> ready;
  auto listener = client.onDataChannelReady([ready]() mutable { ready.complete(true); });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [ready]() mutable { ready.complete(false); });
  timer.start(wait);
  if (!co_await ready && !client.dataChannelConnected())
    throw UserFacingError(QStringLiteral("data channel not connected"));
}

}  // namespace

QString levelSummary(const ChanDataStore &store, const QString &code, int level) {
  const QString levelText = QString::number(level);
  const auto period = periodForChanLevel(marketKindOf(code), level);
  const ChanData data = store.getChanData(code, levelText).value_or(ChanData::empty());
  const ChanData selected = data.selectSignalStrategy(data.defaultSignalStrategyId);
  const bool hasBars = !data.bars.empty();
  const ChanBar last = hasBars ? data.bars.back() : ChanBar{};
  return QStringLiteral(
             "level %1 period %2 bars %3 last %4 close %5 fractals %6 pivots %7 "
             "opportunities %8")
      .arg(levelText, period ? period->code : QStringLiteral("-"))
      .arg(data.bars.size())
      .arg(hasBars ? last.ohlcv.time.toQString() : QStringLiteral("-"),
           hasBars ? formatJsonReal(last.ohlcv.close) : QStringLiteral("-"))
      .arg(data.fractals.size())
      .arg(data.zhongshu.size())
      .arg(selected.structureOpportunities.size());
}

QCoro::Task<void> focusAndWait(SocketClient &client, QString code,
                               std::chrono::milliseconds dataChannelWait) {
  auto ready = dataChannelReady(client, dataChannelWait);
  co_await ready;
  client.store().setActiveInstrument(code);
  auto focus = client.focusCodeForce(code);
  co_await focus;
}

QCoro::Task<int> runFocus(SocketClient &client, QString code,
                          std::chrono::milliseconds dataChannelWait) {
  try {
    auto focus = focusAndWait(client, code, dataChannelWait);
    co_await focus;
  } catch (const std::exception &e) {
    printErr(errorText(e));
    co_return 1;
  }
  for (int level = 0; level < pq::kChanLevelCount; ++level)
    printOut(levelSummary(client.store(), code, level));
  co_return 0;
}

}  // namespace pq::cli
