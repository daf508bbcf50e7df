// One "AllChanBars-3" package of 5,000 bars, as the server sends it (raw
// DEFLATE, 64 KiB chunks), from frames to records; and a bare parse of the
// same JSON text for comparison.
#include "wire/chunk_accumulator.h"
#include "wire/models/kline_chan.h"
#include "wire/server_framing.h"
#include "wire/zlib_codec.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QDate>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 5000;
constexpr qsizetype kChunkSize = 64 * 1024;

// Daily bars of a stock in the tens of yuan with MACD values, written the way
// the server writes numbers (plain decimals, not exponent form).
std::string barsPackageJson() {
  // The fixed seed gives the same package on every run with the same standard library, so timings
  // can be compared.
  std::mt19937 rng(20250623);
  std::normal_distribution<double> step(0.0, 0.018);
  std::uniform_real_distribution<double> wick(0.0, 0.012);
  std::uniform_int_distribution<long long> volume(800000, 90000000);
  std::string out = R"({"DoAction":"AllChanBars-3","Code":"sh600519","Body":[)";
  double close = 23.5;
  double ema12 = close, ema26 = close, dea = 0;
  QDate day(2005, 1, 4);
  // A record takes roughly 200 characters; snprintf would cut one that outgrew the buffer and
  // leave broken JSON.
  char buf[512];
  for (int i = 0; i < kBars; ++i) {
    while (day.dayOfWeek() > 5) day = day.addDays(1);
    const double open = close;
    // Each bar opens at the previous close, and the floor of 1.0 keeps a long fall from reaching
    // zero.
    close = std::max(1.0, open * (1 + step(rng)));
    // Wicks only reach outwards, so low <= open, close <= high holds. With open 23.5, a step of
    // 0.01 and both wicks 0.01, close is 23.735, high about 23.97 and low about 23.27.
    const double high = std::max(open, close) * (1 + wick(rng));
    const double low = std::min(open, close) * (1 - wick(rng));
    // Running averages over 12 and 26 bars, then 9 for dea, with weight 2 / (n + 1). If the first
    // close goes from 23.5 to 23.735, dif is about 0.0187, dea 0.0037 and macd 0.0300.
    ema12 = ema12 + (close - ema12) * 2 / 13;
    ema26 = ema26 + (close - ema26) * 2 / 27;
    const double dif = ema12 - ema26;
    dea = dea + (dif - dea) * 2 / 10;
    const double macd = 2 * (dif - dea);
    // Bars 3, 10, 17 and so on get an outer H and L wider than those in their inner B; in the
    // others the two pairs are equal.
    const bool contained = i % 7 == 3;
    // The comma goes before every record but the first, so the array has no trailing one. "C" is
    // false only for the last bar, 4999.
    std::snprintf(buf, sizeof buf,
                  R"(%s{"H":%.2f,"L":%.2f,"C":%s,"I":%d,"B":{"I":"%sT15:00:00","O":%.2f,)"
                  R"("H":%.2f,"L":%.2f,"C":%.2f,"Vl":%lld,"D":%.12g,"A":%.12g,"V":%.12g}})",
                  i == 0 ? "" : ",", contained ? high * 1.004 : high, contained ? low * 0.997 : low,
                  i + 1 < kBars ? "true" : "false", i, qPrintable(day.toString(Qt::ISODate)), open,
                  high, low, close, volume(rng), dif, dea, macd);
    out += buf;
    // May land on a Saturday; the loop's first step then moves on to Monday, as from Friday
    // 2005-01-07 to 2005-01-10.
    day = day.addDays(1);
  }
  out += "]}";
  return out;
}

// The initialisers depend on declaration order: frames are made from json and payload from frames,
// so the members must not be reordered.
struct Package {
  std::string json = barsPackageJson();
  std::vector<QByteArray> frames = pq::splitIntoFrames(
      pq::deflateRaw(QByteArray(json.data(), qsizetype(json.size()))), 1, kChunkSize);
  // The frames' chunks joined: what the accumulator hands to the decoder.
  QByteArray payload = joined(frames);

  static QByteArray joined(const std::vector<QByteArray> &frames) {
    QByteArray out;
    for (const QByteArray &f : frames) out += f.mid(pq::kFrameHeaderLength);
    return out;
  }
};

// Built on the first call and shared read-only afterwards. Each benchmark calls this before its
// loop, which keeps generating and compressing out of the timing.
const Package &package() {
  static const Package p;
  return p;
}

void BM_FramesToChanBars(benchmark::State &state) {
  const Package &p = package();
  for (auto _ : state) {
    pq::ChunkAccumulator acc;
    std::vector<pq::NetSocketMessage> messages;
    // Each feed replaces the previous result, so what is checked below is the answer to the last
    // frame, the one that completes the package.
    for (const QByteArray &f : p.frames) messages = acc.feed(f);
    if (messages.size() != 1) state.SkipWithError("package did not decode");
    const boost::json::array &body = messages[0].body.as_array();
    std::vector<pq::ChanBar> bars;
    bars.reserve(body.size());
    for (const boost::json::value &v : body) bars.push_back(pq::ChanBar::fromJson(v.as_object()));
    if (bars.size() != size_t(kBars)) state.SkipWithError("wrong bar count");
    benchmark::DoNotOptimize(bars.data());
  }
  // Counts the JSON text, not the compressed frames, so the rate compares directly with the bare
  // parse and the partial benchmarks.
  state.SetBytesProcessed(qint64(state.iterations()) * qint64(p.json.size()));
  state.counters["json_bytes"] = double(p.json.size());
  state.counters["frames"] = double(p.frames.size());
}
BENCHMARK(BM_FramesToChanBars)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareParse(benchmark::State &state) {
  const Package &p = package();
  for (auto _ : state) {
    boost::json::value v = boost::json::parse(p.json);
    benchmark::DoNotOptimize(&v);
  }
  state.SetBytesProcessed(qint64(state.iterations()) * qint64(p.json.size()));
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The parts, to see where the time goes.
void BM_InflateOnly(benchmark::State &state) {
  const Package &p = package();
  for (auto _ : state) {
    // A fresh buffer per iteration, so its allocation is part of the measured time.
    QByteArray out;
    pq::inflateRaw(p.payload, pq::kMaxInflatedLength, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(qint64(state.iterations()) * qint64(p.json.size()));
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Joined payload to message: inflate and parse.
void BM_DecodePayloadOnly(benchmark::State &state) {
  const Package &p = package();
  for (auto _ : state) {
    auto r = pq::decodePayload(p.payload);
    benchmark::DoNotOptimize(&r);
  }
  state.SetBytesProcessed(qint64(state.iterations()) * qint64(p.json.size()));
}
BENCHMARK(BM_DecodePayloadOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Parsed body to records.
void BM_BarsFromParsed(benchmark::State &state) {
  const Package &p = package();
  const boost::json::value v = boost::json::parse(p.json);
  // A reference into v, which therefore has to outlive the loop; parsing stays outside the timing.
  const boost::json::array &body = v.at("Body").as_array();
  for (auto _ : state) {
    std::vector<pq::ChanBar> bars;
    bars.reserve(body.size());
    for (const boost::json::value &b : body) bars.push_back(pq::ChanBar::fromJson(b.as_object()));
    benchmark::DoNotOptimize(bars.data());
  }
}
BENCHMARK(BM_BarsFromParsed)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

// The generated main creates no Qt application; the QByteArray and QDate values used here need
// none.
BENCHMARK_MAIN();
