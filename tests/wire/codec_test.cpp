/*
 * Builds server frames byte by byte, feeds them to a ChunkAccumulator and checks three results:
 * the messages returned, what stays pending and what is logged. The frame helpers write headers
 * directly, so a header can disagree with its bytes. Payloads are plain JSON text or the output of
 * the deflate functions, cut into chunks where reassembly is under test. Most tests are tables
 * whose rows run against a fresh accumulator and log capture, so no state passes from one row to
 * the next. One separate test covers the sending side, encodeMessage.
 */
#include "support/test_support.h"
#include "wire/chunk_accumulator.h"
#include "wire/packet_codec.h"
#include "wire/server_framing.h"
#include "wire/zlib_codec.h"

#include <QtEndian>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace json = boost::json;
using pq::ChunkAccumulator;
using pq::NetSocketMessage;

// Prefix of the line logged when a complete package can't be decoded. Header faults share just the
// "[PacketCodec] " part, so tests can tell the two kinds of failure apart.
const QString kDecodeError = QStringLiteral("[PacketCodec] decode msg error: ");

// A server frame with any header, for fault cases the framing code never makes.
QByteArray frame(qint32 id, qint32 total, qint32 length, qint32 index, qint32 count,
                 const QByteArray &bytes, qint32 unused = 0) {
  // The six fields below fill bytes 0 to 23, which is why the buffer can start uninitialized. The
  // loop relies on kFrameHeaderLength being at least 24.
  QByteArray f(pq::kFrameHeaderLength, Qt::Uninitialized);
  // Wire order differs from the parameter order: unused is the third field, between total and
  // length.
  const qint32 fields[6] = {id, total, unused, length, index, count};
  for (int i = 0; i < 6; ++i) qToLittleEndian<qint32>(fields[i], f.data() + 4 * i);
  return f + bytes;
}

// A well-formed frame that completes its package alone: total and length both equal the payload
// size, with index 0 of count 1.
QByteArray single(qint32 id, const QByteArray &payload) {
  return frame(id, qint32(payload.size()), qint32(payload.size()), 0, 1, payload);
}

// The body is pasted in as raw JSON, so a string body must bring its own quotes.
// messageJson("Heart") gives {"DoAction":"Heart","Body":null}, which is 32 bytes.
QByteArray messageJson(const char *action, const std::string &body = "null") {
  return QByteArray("{\"DoAction\":\"") + action + "\",\"Body\":" + body.c_str() + "}";
}

// Cuts the payload into exactly count parts, and count must be positive. The step is rounded up so
// that no tail is lost: 32 bytes in 3 parts give a step of 11 and sizes 11, 11 and 10. A payload
// that is short for its count can end in empty parts, such as 4 bytes in 3 parts: 2, 2 and 0.
std::vector<QByteArray> chunksOf(const QByteArray &payload, int count) {
  std::vector<QByteArray> parts;
  const qsizetype step = (payload.size() + count - 1) / count;
  for (int i = 0; i < count; ++i) parts.push_back(payload.mid(i * step, step));
  return parts;
}

// Keeps the order of the messages, so a comparison also checks the order in which they came out.
QStringList actionsOf(const std::vector<NetSocketMessage> &messages) {
  QStringList out;
  for (const auto &m : messages) out << m.doAction;
  return out;
}

// Pins both sides of the size threshold by padding the body until the JSON text has exactly the
// target length.
TEST(EncodeMessage, CompressesFromTwoHundredFiftySixBytes) {
  for (qsizetype target : {qsizetype(1), qsizetype(255), qsizetype(256), qsizetype(4000)}) {
    SCOPED_TRACE(target);
    NetSocketMessage m{QStringLiteral("Send"), QString(), json::value(""), 1, std::nullopt};
    const qsizetype base = m.toJsonUtf8().size();
    // The text with an empty body is the shortest this message can be. A target of 1 can't be
    // reached and is skipped.
    if (target < base) continue;
    // An 'x' needs no JSON escape, so each one adds a single byte and the text lands on the
    // target.
    m.body = json::value(std::string(size_t(target - base), 'x'));
    const QByteArray text = m.toJsonUtf8();
    ASSERT_EQ(text.size(), target);
    const QByteArray payload = pq::encodeMessage(m);
    // The comparison is strict: a text of exactly kCompressionThreshold bytes is expected to be
    // compressed.
    if (target < pq::kCompressionThreshold) {
      EXPECT_EQ(payload, text);
      continue;
    }
    QByteArray inflated;
    ASSERT_EQ(pq::inflateRaw(payload, 1 << 20, inflated), pq::InflateStatus::Ok);
    EXPECT_EQ(inflated, text);
    // The reverse check: a zlib reader must reject the payload, which shows that the stream really
    // is raw.
    QByteArray unused;
    EXPECT_EQ(pq::inflateZlib(payload, 1 << 20, unused), pq::InflateStatus::Failed)
        << "raw stream must carry no zlib header";
  }
}

// One step of a reassembly scenario: feed chunk `chunk` of package `package`
// and expect the listed action (or nothing) to come out.
struct Step {
  // Indexes both ids and payloads in the test below.
  int package;
  int chunk;
  // "A" or "B" picks an entry of actions by its distance from 'A'; an empty string means that this
  // feed completes nothing.
  const char *yields;
};

struct ReassemblyCase {
  const char *name;
  std::vector<Step> steps;
};

// Completion depends on having all the different chunks, not on arrival order or on the number of
// frames. A repeated chunk must not count twice, and packages with different ids must not mix.
TEST(ChunkAccumulator, JoinsChunksInAnyOrderOnlyWhenComplete) {
  // Package 0 is a deflated message, package 1 a plain one; three chunks each.
  const QByteArray plainA = messageJson("AllChanBars-1", "[" + std::string(600, '1') + "]");
  const QByteArray payloads[2] = {pq::deflateRaw(plainA), messageJson("ZhongShu-1", "[1,2,3]")};
  // The negative id shows that any signed value can key a package.
  const qint32 ids[2] = {7, -3};
  const char *actions[2] = {"AllChanBars-1", "ZhongShu-1"};
  const ReassemblyCase cases[] = {
      {"in order", {{0, 0, ""}, {0, 1, ""}, {0, 2, "A"}}},
      {"order 2,0,1 with a repeated 0", {{0, 2, ""}, {0, 0, ""}, {0, 0, ""}, {0, 1, "A"}}},
      {"repeat of the last chunk after completion starts a new package",
       {{0, 0, ""}, {0, 1, ""}, {0, 2, "A"}, {0, 2, ""}}},
      {"interleaved packages",
       {{0, 1, ""}, {1, 2, ""}, {1, 0, ""}, {0, 0, ""}, {1, 1, "B"}, {0, 2, "A"}}},
  };
  for (const ReassemblyCase &c : cases) {
    SCOPED_TRACE(c.name);
    // One accumulator lives through all steps of a case. After "A" completes, its entry is gone,
    // so the repeated chunk 2 opens a new package with one chunk of three and yields nothing.
    ChunkAccumulator acc;
    pqtest::LogCapture log;
    for (const Step &s : c.steps) {
      const QByteArray &payload = payloads[s.package];
      // Copies the chunk out of the temporary vector, which is destroyed at the end of this
      // statement.
      const QByteArray chunk = chunksOf(payload, 3)[size_t(s.chunk)];
      const auto out = acc.feed(
          frame(ids[s.package], qint32(payload.size()), qint32(chunk.size()), s.chunk, 3, chunk));
      QStringList expected;
      if (*s.yields) expected << QString::fromLatin1(actions[*s.yields - 'A']);
      EXPECT_EQ(actionsOf(out), expected) << "at package " << s.package << " chunk " << s.chunk;
    }
    // Repeats and interleaving are normal traffic and must leave no log line.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
  }
}

struct PayloadCase {
  const char *name;
  QByteArray payload;
  // An empty string is different from nullptr: it stands for a message that is delivered with an
  // empty action, as when DoAction is missing.
  const char *action;  // nullptr: no message
  // False also means that nothing at all may be logged. A JSON list, for example, yields no
  // message and no log line.
  bool decodeErrorLine;
};

// Covers how a complete payload is recognized: plain JSON, a raw stream, or a zlib stream when the
// raw attempt fails. Invalid UTF-8 doesn't reject a message; the bad byte becomes U+FFFD.
TEST(ChunkAccumulator, DecodesSinglePayloads) {
  const QByteArray big = messageJson("LastWGHT", "\"" + std::string(2000, 'w') + "\"");
  // The \xff escapes are each followed by an escaped quote. A hex digit placed directly after one
  // would be read as part of the escape.
  const PayloadCase cases[] = {
      {"plain JSON", messageJson("Heart"), "Heart", false},
      {"raw DEFLATE", pq::deflateRaw(big), "LastWGHT", false},
      {"zlib after the raw attempt fails", pq::deflateZlib(big), "LastWGHT", false},
      {"zlib of a short text", pq::deflateZlib(messageJson("Heart")), "Heart", false},
      {"missing DoAction", QByteArray(R"({"Body":1})"), "", false},
      {"request id as text", QByteArray(R"({"DoAction":"A","ClientRequestID":"1"})"), nullptr,
       true},
      {"JSON list", QByteArray("[1,2,3]"), nullptr, false},
      {"compressed JSON list", pq::deflateRaw("[" + QByteArray(300, '1') + "]"), nullptr, false},
      {"neither JSON nor a stream", QByteArray("hello"), nullptr, true},
      {"truncated raw stream", pq::deflateRaw(big).left(40), nullptr, true},
      {"broken JSON", QByteArray(R"({"DoAction":)"), nullptr, true},
      {"invalid UTF-8 in a text", QByteArray("{\"DoAction\":\"A\xff\"}"), "A\uFFFD", false},
      {"invalid UTF-8 in a deflated text",
       pq::deflateRaw("{\"DoAction\":\"A\xff\",\"Body\":\"" + QByteArray(400, 'b') + "\"}"),
       "A\uFFFD", false},
  };
  for (const PayloadCase &c : cases) {
    SCOPED_TRACE(c.name);
    ChunkAccumulator acc;
    pqtest::LogCapture log;
    const auto out = acc.feed(single(1, c.payload));
    // Must be an ASSERT, since out[0] is read below when a message is expected.
    ASSERT_EQ(out.size(), c.action ? 1u : 0u);
    if (c.action) {
      EXPECT_EQ(out[0].doAction, QString::fromUtf8(c.action));
    }
    EXPECT_EQ(log.contains(kDecodeError), c.decodeErrorLine);
    if (!c.decodeErrorLine) {
      EXPECT_TRUE(log.lines().isEmpty());
    }
    // A package whose chunks are all present leaves the table even when decoding it fails.
    EXPECT_EQ(acc.pendingCount(), 0);
  }
}

TEST(ChunkAccumulator, IgnoresBytesPastTheChunkAndFailsShortPackages) {
  // Hides the namespace alias json within this test; later tests do the same.
  const QByteArray json = messageJson("Heart");
  {
    // The header's length field ends the chunk, so the 16 bytes after it must not reach the
    // decoder.
    ChunkAccumulator acc;
    const auto out = acc.feed(
        frame(1, qint32(json.size()), qint32(json.size()), 0, 1, json + "trailing garbage"));
    ASSERT_EQ(out.size(), 1u);
  }
  // Chunks that fill less than the declared total never make a message, even
  // when what arrived is a complete compressed stream.
  const QByteArray deflated = pq::deflateRaw(json);
  // Here the number of chunks is complete but their bytes fall short of total. In the first row
  // two chunks of 16 bytes make 32 of a declared 37.
  const struct {
    const char *name;
    QByteArray payload;
    qint32 total;
    int count;
  } shortCases[] = {
      {"plain, two chunks", json, qint32(json.size() + 5), 2},
      {"deflated, one chunk", deflated, qint32(deflated.size() + 1), 1},
      {"declared total at the limit", json, pq::kMaxPackageLength, 1},
  };
  for (const auto &c : shortCases) {
    SCOPED_TRACE(c.name);
    ChunkAccumulator acc;
    pqtest::LogCapture log;
    const auto parts = chunksOf(c.payload, c.count);
    for (int i = 0; i < c.count; ++i) {
      // The last feed also returns nothing: the arrival of the final chunk ends the package, which
      // then fails the length check.
      EXPECT_TRUE(
          acc.feed(frame(1, c.total, qint32(parts[size_t(i)].size()), i, c.count, parts[size_t(i)]))
              .empty());
    }
    EXPECT_TRUE(log.contains(kDecodeError));
    EXPECT_EQ(acc.pendingCount(), 0);
  }
}

// Each row breaks one header rule. The frames must yield nothing, and the accumulator must still
// work afterwards.
TEST(ChunkAccumulator, DropsFramesWithFaultyHeaders) {
  const QByteArray json = messageJson("Heart");
  const qint32 n = qint32(json.size());
  const struct {
    const char *name;
    std::vector<QByteArray> frames;
  } cases[] = {
      {"short frame", {single(1, json).left(23)}},
      {"negative index", {frame(1, n, n, -1, 1, json)}},
      {"index equal to count", {frame(1, n, n, 1, 1, json)}},
      {"negative length", {frame(1, n, -1, 0, 1, json)}},
      {"length past the frame end", {frame(1, n, n + 1, 0, 1, json)}},
      {"negative count", {frame(1, n, n, 0, -1, json)}},
      {"zero count", {frame(1, n, n, 0, 0, json)}},
      {"zero total", {frame(1, 0, 0, 0, 1, QByteArray())}},
      {"negative total", {frame(1, -5, n, 0, 1, json)}},
      {"chunks add up to more than total", {frame(1, n, n, 0, 2, json), frame(1, n, 1, 1, 2, "x")}},
      {"single chunk longer than total", {frame(1, n - 1, n, 0, 1, json)}},
      {"later frame with another count",
       {frame(1, n, 1, 0, 2, json.left(1)), frame(1, n, n - 1, 1, 3, json.mid(1))}},
      {"later frame with another total",
       {frame(1, n, 1, 0, 2, json.left(1)), frame(1, n + 1, n - 1, 1, 2, json.mid(1))}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ChunkAccumulator acc;
    pqtest::LogCapture log;
    // Rows with two frames start with an acceptable one, and the second brings the fault. With n =
    // 32, for example, 32 bytes followed by 1 more exceed the total.
    for (const QByteArray &f : c.frames) EXPECT_TRUE(acc.feed(f).empty());
    // Every fault but the short frame (which the channel reports) is logged.
    EXPECT_EQ(log.contains(QStringLiteral("[PacketCodec] ")), c.frames[0].size() >= 24);
    EXPECT_FALSE(log.contains(kDecodeError));
    // The channel stays usable: other packages are unaffected.
    const auto out = acc.feed(single(2, messageJson("After")));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].doAction, QStringLiteral("After"));
  }
}

// The first frame fixes a package's count and total. A later frame that disagrees is discarded
// alone, and chunk 0 stays held, so the correct second frame still completes the message: 1 + 31 =
// 32 bytes.
TEST(ChunkAccumulator, MismatchedLaterFrameKeepsThePackage) {
  const QByteArray json = messageJson("Heart");
  const qint32 n = qint32(json.size());
  ChunkAccumulator acc;
  pqtest::LogCapture log;
  EXPECT_TRUE(acc.feed(frame(9, n, 1, 0, 2, json.left(1))).empty());
  EXPECT_TRUE(acc.feed(frame(9, n, n - 1, 1, 3, json.mid(1))).empty());
  const auto out = acc.feed(frame(9, n, n - 1, 1, 2, json.mid(1)));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].doAction, QStringLiteral("Heart"));
}

// Both limits are inclusive: a value equal to the limit is held as pending, and one above it is
// refused. In the row with a count of 2^31-1 the index 5 is in range, so the count alone causes
// the refusal.
TEST(ChunkAccumulator, BoundsWhatHostilePeersCanMakeItHold) {
  const QByteArray chunk(100, 'x');
  const struct {
    const char *name;
    QByteArray frame;
    int pending;
  } cases[] = {
      {"declared total of 2^31-1", frame(1, 0x7fffffff, 100, 0, 2, chunk), 0},
      {"declared total just over the limit", frame(1, pq::kMaxPackageLength + 1, 100, 0, 2, chunk),
       0},
      {"declared total at the limit", frame(1, pq::kMaxPackageLength, 100, 0, 2, chunk), 1},
      {"chunk count of 2^31-1", frame(1, 1000, 100, 5, 0x7fffffff, chunk), 0},
      {"chunk count at the limit",
       frame(1, 1000, 100, pq::kMaxChunkCount - 1, pq::kMaxChunkCount, chunk), 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ChunkAccumulator acc;
    pqtest::LogCapture log;
    EXPECT_TRUE(acc.feed(c.frame).empty());
    EXPECT_EQ(acc.pendingCount(), c.pending);
    // Nothing is allocated by declared size: only the frame and a bookkeeping charge.
    EXPECT_LE(acc.pendingBytes(), c.frame.size() + pq::kPendingChunkOverhead);
    // A refused frame must be logged and an accepted one must not.
    EXPECT_EQ(log.contains(QStringLiteral("[PacketCodec] ")), c.pending == 0);
  }
}

TEST(ChunkAccumulator, DropsTheOldestPendingPackageWhenFull) {
  struct Case {
    const char *name;
    pq::ChunkAccumulatorLimits limits;
    int packages;   // incomplete packages started, ids 0..packages-1
    int firstLive;  // lowest id still pending afterwards
  };
  const QByteArray json = messageJson("Done");
  const qint32 n = qint32(json.size());
  pq::ChunkAccumulatorLimits bytesBound;
  // Room for ten packages that each hold a one-byte chunk, charged as header, byte and overhead.
  // Starting twelve therefore pushes out ids 0 and 1.
  bytesBound.maxPendingBytes = 10 * (pq::kFrameHeaderLength + 1 + pq::kPendingChunkOverhead);
  const Case cases[] = {
      {"table bounded by count", {}, pq::kMaxPendingPackages + 1, 1},
      {"table bounded by count, many over", {}, pq::kMaxPendingPackages + 10, 10},
      {"table bounded by held bytes", bytesBound, 12, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChunkAccumulator acc(c.limits);
    pqtest::LogCapture log;
    for (int id = 0; id < c.packages; ++id)
      EXPECT_TRUE(acc.feed(frame(id, n, 1, 0, 2, json.left(1))).empty());
    EXPECT_EQ(acc.pendingCount(), c.packages - c.firstLive);
    EXPECT_LE(acc.pendingBytes(), c.limits.maxPendingBytes);
    EXPECT_TRUE(log.contains(QStringLiteral("[PacketCodec] package 0 dropped unfinished")));
    // A kept package can be completed; a dropped one cannot.
    EXPECT_EQ(acc.feed(frame(c.firstLive, n, n - 1, 1, 2, json.mid(1))).size(), 1u);
    EXPECT_TRUE(acc.feed(frame(c.firstLive - 1, n, n - 1, 1, 2, json.mid(1))).empty());
  }
}

// A single package may outgrow the bound by itself. Two chunks of 600 bytes make 1200, over 1000
// before any overhead, so the package goes and its bytes are released.
TEST(ChunkAccumulator, PackageLargerThanThePendingBoundIsDropped) {
  pq::ChunkAccumulatorLimits limits;
  limits.maxPendingBytes = 1000;
  ChunkAccumulator acc(limits);
  pqtest::LogCapture log;
  const QByteArray part(600, ' ');
  EXPECT_TRUE(acc.feed(frame(1, 1800, 600, 0, 3, part)).empty());
  EXPECT_TRUE(acc.feed(frame(1, 1800, 600, 1, 3, part)).empty());
  EXPECT_EQ(acc.pendingCount(), 0);
  EXPECT_EQ(acc.pendingBytes(), 0);
  EXPECT_TRUE(log.contains(QStringLiteral("[PacketCodec] package 1 dropped")));
}

// The limit applies to the inflated size and is inclusive: 4096 bytes pass at a limit of 4096, and
// 4097 fail.
TEST(ChunkAccumulator, BoundsInflatedOutput) {
  const struct {
    const char *name;
    qsizetype inflatedSize;
    qsizetype limit;
    bool accepted;
  } cases[] = {
      {"at the limit", 4096, 4096, true},
      {"one byte over", 4097, 4096, false},
      {"bomb against the default limit", pq::kMaxInflatedLength + 1024, pq::kMaxInflatedLength,
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray head = R"({"DoAction":"Bomb","Body":")";
    const QByteArray tail = R"("})";
    // The padding sits inside the Body string, so the text stays valid JSON and only its size can
    // reject it. For 4096 bytes, 27 of head and 2 of tail leave 4067 zeros.
    const QByteArray text =
        head + QByteArray(c.inflatedSize - head.size() - tail.size(), '0') + tail;
    ASSERT_EQ(text.size(), c.inflatedSize);
    pq::ChunkAccumulatorLimits limits;
    limits.maxInflatedLength = c.limit;
    // Runs both formats, since raw and zlib payloads are inflated by different functions and each
    // must keep the limit.
    for (const QByteArray &payload : {pq::deflateRaw(text, 1), pq::deflateZlib(text, 1)}) {
      ChunkAccumulator acc(limits);
      pqtest::LogCapture log;
      EXPECT_EQ(acc.feed(single(1, payload)).size(), c.accepted ? 1u : 0u);
      EXPECT_EQ(log.contains(QStringLiteral("[PacketCodec] inflated payload over")), !c.accepted);
    }
  }
}

TEST(ChunkAccumulator, ClearForgetsPendingPackages) {
  const QByteArray json = messageJson("Heart");
  const qint32 n = qint32(json.size());
  ChunkAccumulator acc;
  EXPECT_TRUE(acc.feed(frame(4, n, 1, 0, 2, json.left(1))).empty());
  acc.clear();
  EXPECT_EQ(acc.pendingCount(), 0);
  EXPECT_EQ(acc.pendingBytes(), 0);
  // Would complete the message if chunk 0 were still held. After clear() it starts a new package
  // instead, which is why one is pending below.
  EXPECT_TRUE(acc.feed(frame(4, n, n - 1, 1, 2, json.mid(1))).empty());
  EXPECT_EQ(acc.pendingCount(), 1);
}

}  // namespace
