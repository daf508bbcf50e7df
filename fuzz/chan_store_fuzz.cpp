// Feeds a sequence of pushes to one Chan data store, as the socket client
// routes them, for a stock and a futures code the store holds; then reads
// everything back as the chart and the next focus do. Only the records' own
// type error may escape the store (the socket client catches it); anything
// else, or a kept bar without a time or with an absurd price, is a finding.
#include "fuzz_input.h"

#include "data/store/chan_data_store.h"
#include "data/store/record_sanity.h"
#include "wire/json_error.h"
#include "wire/log.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QString kStock = QStringLiteral("sh600519");
const QString kFutures = QStringLiteral("qh:shfe:rb2510");
const char *const kLevels[] = {"0", "1", "2", "3"};

const char *const kClassic[] = {
    "AllChanBars", "LastChangedKLine", "FenXingPoints", "FenXingPointsUpdate",
    "ZhongShu",    "ZhongShuUpdate",   "LastWGHT",      "UpdateBuyALL"};
constexpr int kClassicCount = int(sizeof kClassic / sizeof *kClassic);

// The actions a frame's first byte picks from: every classic push at every
// level, malformed levels, the three batches, and switching or clearing a code.
enum Special {
  kBadLevel = kClassicCount * 4,
  kSignalBatchV2,
  kStrategyBatchV1,
  kFuturesBatch,
  kSetActive,
  kClear,
  kActionCount
};

std::optional<QString> codeFor(std::uint8_t choice) {
  switch (choice % 4) {
    case 0:
      return kStock;
    case 1:
      return kFutures;
    case 2:
      return std::nullopt;  // the active code
    default:
      return QStringLiteral(" SH600519 ");
  }
}

// The body as the envelope carries it: parsed JSON, or JSON text in a string.
std::optional<boost::json::value> bodyOf(std::uint8_t flags, const QByteArray &bytes) {
  const std::string_view text(bytes.constData(), size_t(bytes.size()));
  if (flags & 4) return boost::json::value(boost::json::string(text));
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(text, ec);
  if (ec) return std::nullopt;
  return v;
}

void apply(pq::ChanDataStore &store, const QByteArray &frame) {
  if (frame.size() < 2) return;
  const int action = std::uint8_t(frame[0]) % kActionCount;
  const std::uint8_t flags = std::uint8_t(frame[1]);
  const std::optional<QString> code = codeFor(flags);
  const QByteArray bytes = frame.mid(2);
  if (action == kSetActive) {
    store.setActiveInstrument(QString::fromUtf8(bytes.left(24)));
    return;
  }
  if (action == kClear) {
    store.clearChanData(code.value_or(kStock));
    return;
  }
  const auto body = bodyOf(flags, bytes);
  if (!body) return;
  try {
    if (action < kClassicCount * 4) {
      store.handleChanPush(QString::fromLatin1(kClassic[action / 4]) + QLatin1Char('-') +
                               QLatin1String(kLevels[action % 4]),
                           *body, code);
    } else if (action == kBadLevel) {
      store.handleChanPush(QStringLiteral("AllChanBars-") + QString::number(flags), *body, code);
    } else if (action == kSignalBatchV2) {
      store.handleChanSignalBatchV2(*body, code);
    } else if (action == kStrategyBatchV1) {
      store.handleChanStrategySignalBatchV1(*body, code);
    } else if (action == kFuturesBatch) {
      store.handleFuturesChanBatch(*body, code);
    }
  } catch (const pq::JsonTypeError &) {
  }
}

// What the store promises of kept classic bars.
void checkBars(const pq::ChanData &data) {
  for (const pq::ChanBar &b : data.bars) {
    const pq::MarketOhlcvPayload &o = b.ohlcv;
    const bool sane = !o.time.isEmpty() && pq::isSanePrice(o.open) && pq::isSanePrice(o.high) &&
                      pq::isSanePrice(o.low) && pq::isSanePrice(o.close) && o.low <= o.high;
    if (!sane) std::abort();
  }
}

void readBack(const pq::ChanDataStore &store) {
  for (const QString &code : {kStock, kFutures}) {
    (void)store.buildCheckpoint(code);
    (void)store.buildCheckpoint(code, true);
    (void)store.getBuySignals(code);
    for (const char *level : kLevels) {
      const QString L = QLatin1String(level);
      (void)store.getRevision(code, L);
      (void)store.getBarRevision(code, L);
      (void)store.hasDataError(code, L);
      const std::optional<pq::ChanData> data = store.getChanData(code, L);
      if (!data) continue;
      (void)pq::ChanDataStore::_strategyResultsDiffer(data);
      checkBars(*data);
    }
  }
  (void)store.trackedCodes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  pq::setLogSink([](const QString &) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  pq::ChanDataStore store;
  store.onResyncNeeded = [](const QString &, const QString &) {};
  store.setActiveInstrument(kFutures);
  store.setActiveInstrument(kStock);
  for (const QByteArray &frame : pqfuzz::splitFrames(data, size)) apply(store, frame);
  readBack(store);
  return 0;
}
