// Writes well-formed inputs for chan_store_fuzz into the given folder: what a
// focus streams (whole lists, then tails that overlap them), buy and sell
// lines, and the signal, strategy and futures structure batches. Each frame
// is the action's byte, a flags byte and the body (see chan_store_fuzz.cpp).
#include "fuzz_input.h"

#include <QDir>
#include <QFile>

#include <boost/json.hpp>

#include <cstdio>
#include <string>

namespace {

namespace json = boost::json;

// The action bytes of chan_store_fuzz: kind * 4 + level for the classic
// pushes, then a malformed level and the batches.
enum Kind { Bars, BarsTail, Fractals, FractalsTail, Pivots, PivotsTail, Wght, BuySell };
// The classic pushes take the actions 0 to 31, since eight kinds times four levels end at BuySell
// on level 3, 7 * 4 + 3 = 31. The batch actions must stay above that range, or a batch would be
// read as a classic push.
constexpr std::uint8_t kSignalBatchV2 = 33, kStrategyBatchV1 = 34, kFuturesBatch = 35;
// Single bits, joined with |, so kActive | kText is 6. kStock sets no bit and is what a frame gets
// when nothing else applies.
constexpr std::uint8_t kStock = 0, kFutures = 1, kActive = 2, kText = 4;

// Counts i as minutes from 09:00, with whole hours carried over: i = 75 gives 9 + 1 and 15, so
// 10:15. The hour stays below 24 only while i is under 900.
std::string barTime(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "2025-06-23T%02d:%02d:00", 9 + i / 60, i % 60);
  return text;
}

// Everything derives from i, so the same index gives the same bar in whichever list it appears. A
// tag shifts the prices alone: bar(28) has base 12.28 and bar(28, 0.5) has 12.78 under the same
// index and time, which makes a replaced bar tell apart from the one it replaces.
json::object bar(int i, double tag = 0) {
  const double base = 12 + i * 0.01 + tag;
  return json::object{{"H", base + 0.3},
                      {"L", base - 0.3},
                      {"C", i % 3 == 0},
                      {"I", i},
                      {"B", json::object{{"I", barTime(i)},
                                         {"O", base},
                                         {"H", base + 0.5},
                                         {"L", base - 0.5},
                                         {"C", base + 0.1},
                                         {"Vl", 1000 + i},
                                         {"D", 0.01},
                                         {"A", -0.004},
                                         {"V", 0.03}}}};
}

// Both ends are included, so bars(0, 30) holds 31 bars. If first is above last the array is empty.
json::array bars(int first, int last, double tag = 0) {
  json::array out;
  for (int i = first; i <= last; ++i) out.push_back(bar(i, tag));
  return out;
}

// The nested bar is number i * 3, so fractal 6 carries bar 18. C1 and Q change together with the
// parity of i: an odd i gives 4 and true, an even one 5 and false.
json::object fractal(int i) {
  return json::object{
      {"C1", i % 2 ? 4 : 5}, {"K2", bar(i * 3)}, {"Q", i % 2 == 1}, {"S", "B1"},
      {"F", "A1"},           {"EX", 3},          {"G1", false},     {"EffectivePrice", 12.4}};
}

json::array fractals(int first, int last) {
  json::array out;
  for (int i = first; i <= last; ++i) out.push_back(fractal(i));
  return out;
}

// Holds three consecutive fractals, with BD and CE repeating the first and the last of them.
// Neighbours overlap: pivot(0) holds fractals 0 to 2 and pivot(1) holds 1 to 3.
json::object pivot(int i) {
  return json::object{{"zsLst", fractals(i, i + 2)},
                      {"BD", fractal(i)},
                      {"CE", fractal(i + 2)},
                      {"EffectiveUpper", 12.6},
                      {"EffectiveLower", 12.2}};
}

// Includes both ends. The fractals inside reach two past last, so pivots(0, 2) needs fractals up
// to 4.
json::array pivots(int first, int last) {
  json::array out;
  for (int i = first; i <= last; ++i) out.push_back(pivot(i));
  return out;
}

// Only the id and the period vary; callers keep the ids distinct within a batch.
json::object opportunity(const std::string &id, const char *period) {
  return json::object{{"Id", id},
                      {"Type", "SecondBuy"},
                      {"Status", "Candidate"},
                      {"Direction", "Buy"},
                      {"Period", period},
                      {"TriggerTime", "2025-06-23T10:00:00"},
                      {"TriggerPrice", 12.5},
                      {"InvalidationPrice", 11.5}};
}

// The tag goes into each level's signal id and trend text, so batches with different tags differ
// on all four levels and not just in their revision. The futures flag switches the periods, the
// code and the market together.
json::object signalBatch(const char *tag, int revision, bool futures = false) {
  static const char *const stock[] = {"1m", "5m", "30m", "1d"};
  static const char *const future[] = {"15s", "1m", "5m", "30m"};
  json::array levels;
  for (int order = 0; order < 4; ++order) {
    const char *period = (futures ? future : stock)[order];
    // The id joins the tag and the order, so tag "s" gives s0 to s3. The order has to become a
    // string first, because adding an int to a char pointer would move the pointer instead.
    json::object level{{"Order", order},
                       {"Period", period},
                       {"Signals", json::array{opportunity(tag + std::to_string(order), period)}},
                       {"TrendState", std::string("Trend-") + tag},
                       {"CenterPhase", "InCenter"}};
    // The first level alone has this key, and with an empty list, so one batch covers both a list
    // that is present but empty and one that is absent.
    if (order == 0) level["CurrentSignals"] = json::array{};
    levels.push_back(std::move(level));
  }
  return json::object{{"ContractVersion", 2},
                      {"Code", futures ? "qh:shfe:rb2510" : "sh600519"},
                      {"Market", futures ? "Futures" : "Stock"},
                      {"StructureRevision", revision},
                      {"Levels", std::move(levels)}};
}

// Each strategy id appears twice, in the list of strategies and in the results, and also tags its
// own signal batch, so the two results can be told apart.
json::object strategyBatch() {
  json::array strategies, results;
  int sort = 30;
  for (const char *id : {"alpha", "beta"}) {
    // The decrement runs once per strategy, giving alpha 20 and beta 10. The sort order is thus
    // the reverse of the list order, and the default, beta, is not the first entry listed.
    strategies.push_back(json::object{{"Id", id}, {"DisplayName", id}, {"SortOrder", sort -= 10}});
    results.push_back(json::object{{"StrategyId", id}, {"SignalBatch", signalBatch(id, 5)}});
  }
  return json::object{{"ContractVersion", 1},
                      {"Strategies", std::move(strategies)},
                      {"DefaultStrategyId", "beta"},
                      {"Results", std::move(results)}};
}

// The counts describe the whole list up to the last item sent, not the number of items in this
// batch. With first 8 and last 10 each level carries fractals 8 to 10 and a FractalCount of 11,
// and centers 8 and 9 with a CenterCount of 10. Starting from 0, the counts equal the list sizes.
json::object futuresBatch(int revision, bool full, int first, int last) {
  json::array levels;
  for (int order = 0; order < 4; ++order) {
    levels.push_back(json::object{{"Order", order},
                                  {"Fractals", fractals(first, last)},
                                  {"Centers", pivots(first, first + 1)},
                                  {"FractalCount", last + 1},
                                  {"CenterCount", first + 2},
                                  {"Wght", json::object{{"Nums", json::array{order}}}},
                                  {"CurrentSignal", json::object{{"Text", "up"}}}});
  }
  return json::object{{"ContractVersion", 2},
                      {"StructureRevision", revision},
                      {"Full", full},
                      {"Levels", std::move(levels)}};
}

// Puts the two header bytes before the serialized body. The length prefix is not part of this;
// joinFrames adds it when the input is written.
QByteArray frame(std::uint8_t action, std::uint8_t flags, const json::value &body) {
  const std::string text = json::serialize(body);
  return QByteArray(1, char(action)) + char(flags) + QByteArray::fromStdString(text);
}

// The level must be 0 to 3, as a 4 would run into the next kind: Bars with level 4 is the same
// byte as BarsTail with level 0. Fractals on level 1 gives 2 * 4 + 1 = 9.
std::uint8_t classic(Kind kind, int level) {
  return std::uint8_t(kind * 4 + level);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(dir.path());
  int written = 0;
  // Each call makes one input file, and its frames are kept in the order given, so frames that
  // build on earlier ones must share a call. The padded counter names the files store-000,
  // store-001 and so on.
  const auto write = [&](const std::vector<QByteArray> &frames) {
    QFile f(dir.filePath(QStringLiteral("store-%1").arg(written++, 3, 10, QLatin1Char('0'))));
    if (f.open(QIODevice::WriteOnly)) f.write(pqfuzz::joinFrames(frames));
  };

  // One input per level. The bar tail repeats 28 to 30 with prices 0.5 higher and adds 31 to 33;
  // the fractal tail shares item 6 with its list and the pivot tail shares item 2.
  for (int level = 0; level < 4; ++level) {
    // A focus: whole lists, then tails that replace their last items.
    write({frame(classic(Bars, level), kStock, bars(0, 30)),
           frame(classic(BarsTail, level), kStock, bars(28, 33, 0.5)),
           frame(classic(Fractals, level), kStock, fractals(0, 6)),
           frame(classic(FractalsTail, level), kStock, fractals(6, 8)),
           frame(classic(Pivots, level), kStock, pivots(0, 2)),
           frame(classic(PivotsTail, level), kStock, pivots(2, 3)),
           frame(classic(Wght, level), kStock, json::object{{"Nums", json::array{1, 2}}})});
  }
  // Tails as JSON text, for the active code, one out of order, one before the start.
  write({frame(classic(Bars, 1), kActive, bars(5, 20)),
         frame(classic(BarsTail, 1), kActive | kText, bars(20, 22)),
         frame(classic(BarsTail, 1), kActive, bars(3, 4)),
         frame(classic(BarsTail, 1), kActive, json::array{bar(25), bar(24)})});
  // The first frame mixes a complete line, one whose time is not a time and one without any
  // commas. The second sends a bare string in place of an array, with its time field left out.
  write({frame(classic(BuySell, 0), kStock,
               json::array{"600519,2买,2025-06-23 10:00", "600519,1卖,x", "bad"}),
         frame(classic(BuySell, 2), kStock | kText, json::value("600519,3买"))});
  // Same code with a higher revision and another tag, so the second batch brings changed content
  // for what the first one set.
  write({frame(kSignalBatchV2, kStock, signalBatch("s", 1)),
         frame(kSignalBatchV2, kStock, signalBatch("t", 2))});
  write({frame(kSignalBatchV2, kFutures, signalBatch("f", 1, true))});
  write({frame(kStrategyBatchV1, kStock, strategyBatch())});
  // A full batch with fractals 0 to 9, then a partial one with the next revision that repeats 8
  // and 9 and adds 10. The classic push after them brings plain bars under the same futures flag.
  write({frame(kFuturesBatch, kFutures, futuresBatch(1, true, 0, 9)),
         frame(kFuturesBatch, kFutures, futuresBatch(2, false, 8, 10)),
         frame(classic(Bars, 0), kFutures, bars(0, 12))});
  std::printf("%d seeds in %s\n", written, argv[1]);
  return 0;
}
