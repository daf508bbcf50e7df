// Writes well-formed inputs for chunk_accumulator_fuzz into the given folder:
// chart pushes and replies framed as the server frames them, in several
// compressions and chunk sizes, some interleaved.
#include "fuzz_input.h"

#include "wire/packet_codec.h"
#include "wire/server_framing.h"

#include <QDir>
#include <QFile>

#include <boost/json.hpp>

#include <algorithm>
#include <cstdio>

namespace {

namespace json = boost::json;

// Both trailing optionals start empty; main fills in the request id and the success flag for the
// one message that is a reply.
pq::NetSocketMessage msg(const char *action, json::value body) {
  return {QString::fromUtf8(action), QStringLiteral("sh600000"), std::move(body), std::nullopt,
          std::nullopt};
}

json::value bar(int i) {
  return json::object{{"H", 12.5 + i * 0.01},
                      {"L", 12.1},
                      {"C", true},
                      {"I", i},
                      {"B", json::object{{"I", "2025-06-23T09:31:00"},
                                         {"O", 12.2},
                                         {"H", 12.5},
                                         {"L", 12.1},
                                         {"C", 12.3},
                                         {"Vl", 123456},
                                         {"D", 0.0123},
                                         {"A", -0.004},
                                         {"V", 0.0326}}}};
}

// H is present but null here, a case apart from a missing key.
json::value fractal(int i) {
  return json::object{{"C1", i % 2 ? 4 : 5}, {"K2", bar(i)}, {"Q", true},
                      {"S", "B1"},           {"F", "A1"},    {"EX", 3},
                      {"H", nullptr},        {"G1", false},  {"EffectivePrice", 12.4}};
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(dir.path());

  json::array bars, fractals, zs;
  for (int i = 0; i < 20; ++i) bars.push_back(bar(i));
  for (int i = 0; i < 4; ++i) fractals.push_back(fractal(i));
  // The fractals are copied rather than moved, because the same array is sent as a message of its
  // own below.
  zs.push_back(json::object{{"zsLst", fractals},
                            {"BD", fractal(1)},
                            {"CE", fractal(2)},
                            {"EffectiveUpper", 12.6},
                            {"EffectiveLower", nullptr}});
  json::array opportunities;
  opportunities.push_back(json::object{{"Id", 1},
                                       {"Type", "FirstBuy"},
                                       {"Status", "Confirmed"},
                                       {"TriggerTime", "2025-06-23T09:31:00"},
                                       {"TriggerPrice", 12.3},
                                       {"Reasons", json::array{"a", 2}}});
  // The body is a string that itself contains JSON, not an object, so a reader has to parse it a
  // second time.
  pq::NetSocketMessage reply = msg("Login", json::value("{\"Token\":\"x\"}"));
  reply.clientRequestID = 3;
  reply.success = false;

  // The bars appear twice, once as an array and once serialized into a string, to cover both body
  // forms. The mixed input below picks entries 0 and 2 by position, so reordering this list
  // changes what it interleaves.
  const pq::NetSocketMessage messages[] = {
      msg("AllChanBars-1", bars),
      msg("FenXingPoints-1", fractals),
      msg("ZhongShu-1", zs),
      msg("Signals", opportunities),
      msg("LastChangedKLine-0", json::value(json::serialize(bars))),
      reply,
      msg("Heart", nullptr)};
  const pq::FrameCompression compressions[] = {
      pq::FrameCompression::Raw, pq::FrameCompression::Zlib, pq::FrameCompression::None};
  int written = 0;
  const auto write = [&](const std::vector<QByteArray> &frames) {
    QFile f(dir.filePath(QStringLiteral("seed-%1").arg(written++, 3, 10, QLatin1Char('0'))));
    if (f.open(QIODevice::WriteOnly)) f.write(pqfuzz::joinFrames(frames));
  };
  // Each package gets its own id. Seven messages, three compressions and three chunk sizes make 63
  // files with ids 1 to 63, which leaves 100 and 101 free for the mixed input.
  qint32 id = 1;
  for (const auto &m : messages)
    for (auto c : compressions)
      for (qsizetype chunk : {qsizetype(64), qsizetype(1000), qsizetype(65536)})
        write(pq::encodeServerFrames(m, id++, c, chunk));
  // Two packages interleaved, and a client frame.
  auto a = pq::encodeServerFrames(messages[0], 100, pq::FrameCompression::Raw, 300);
  // Differs from the other package in id, compression and chunk size, so nothing but the id ties
  // its frames together once they are mixed.
  auto b = pq::encodeServerFrames(messages[2], 101, pq::FrameCompression::None, 500);
  std::vector<QByteArray> mixed;
  // Takes one frame from each package in turn, b from its last frame backwards and a in order.
  // With three frames each the result is b2, a0, b1, a1, b0, a2. Once the shorter package runs
  // out, the rest of the longer one follows alone.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < b.size()) mixed.push_back(b[b.size() - 1 - i]);
    if (i < a.size()) mixed.push_back(a[i]);
  }
  write(mixed);
  write({pq::encodeMessage(messages[0])});
  std::printf("%d seeds in %s\n", written, argv[1]);
  return 0;
}
