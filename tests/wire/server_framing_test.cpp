/*
 * Checks the server's side of the wire format against the client's. Messages encoded by
 * encodeServerPayload and cut by splitIntoFrames must come back through ChunkAccumulator, and
 * frames from encodeMessage must be readable by decodeClientFrame. Sample messages supply a small
 * body, a failed reply and a body large enough to be compressed. The later tests cover the
 * compression threshold and malformed input, which must give an empty result instead of an
 * exception.
 */
#include "wire/server_framing.h"
#include "support/test_support.h"
#include "wire/chunk_accumulator.h"
#include "wire/packet_codec.h"
#include "wire/zlib_codec.h"

#include <QtEndian>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace json = boost::json;
using pq::FrameCompression;
using pq::NetSocketMessage;

// The header is a run of little-endian 32-bit integers, so field 4 starts at byte 16. There is no
// bounds check: the frame must hold at least 4 * (i + 1) bytes.
qint32 headerField(const QByteArray &frame, int i) {
  return qFromLittleEndian<qint32>(frame.constData() + 4 * i);
}

NetSocketMessage smallMessage() {
  return {QStringLiteral("Heart"), QStringLiteral("sh600000"), json::value("心跳"), 5,
          std::nullopt};
}

// The one sample with a success flag; it shows that the flag survives the server's encoding.
NetSocketMessage failedReply() {
  return {QStringLiteral("Login"), std::nullopt, json::value("验证码错误"), 9, false};
}

// The 200 bars push the text past the compression threshold, which the zlib check further down
// relies on.
NetSocketMessage largeMessage() {
  json::array bars;
  for (int i = 0; i < 200; ++i)
    bars.push_back(
        json::object{{"H", 10.5 + i},
                     {"L", 9.25},
                     {"C", i % 2 == 0},
                     {"I", i},
                     {"B", json::object{{"I", "2025-06-23T09:30:00"}, {"Vl", 1200 * i}}}});
  return {QStringLiteral("AllChanBars-3"), QStringLiteral("sz000001"), bars, std::nullopt,
          std::nullopt};
}

TEST(ServerFraming, FramesRoundTripThroughTheAccumulator) {
  const struct {
    const char *name;
    NetSocketMessage message;
  } messages[] = {{"small", smallMessage()}, {"large", largeMessage()}, {"reply", failedReply()}};
  const FrameCompression compressions[] = {FrameCompression::Raw, FrameCompression::Zlib,
                                           FrameCompression::None};
  // The range runs from one payload byte per frame to a size that holds each sample in a single
  // frame.
  const qsizetype chunkSizes[] = {1, 7, 256, 4096, 64 * 1024};
  for (const auto &m : messages) {
    for (FrameCompression compression : compressions) {
      for (qsizetype chunkSize : chunkSizes) {
        SCOPED_TRACE(testing::Message()
                     << m.name << " compression " << int(compression) << " chunk " << chunkSize);
        const QByteArray payload = pq::encodeServerPayload(m.message, compression);
        std::vector<QByteArray> frames = pq::splitIntoFrames(payload, 77, chunkSize);
        // Rounds up, so a partial last chunk still counts: 10 bytes in chunks of 7 give (10 + 6) /
        // 7 = 2 frames.
        const qsizetype expectedCount = (payload.size() + chunkSize - 1) / chunkSize;
        ASSERT_EQ(qsizetype(frames.size()), expectedCount);
        qsizetype joined = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
          const QByteArray &f = frames[i];
          EXPECT_EQ(headerField(f, 0), 77);
          // Field 1 is the size of the whole payload and repeats in each frame, while field 3 is
          // the length of this frame's part alone.
          EXPECT_EQ(headerField(f, 1), payload.size());
          EXPECT_EQ(headerField(f, 2), 0);
          EXPECT_EQ(headerField(f, 3), f.size() - pq::kFrameHeaderLength);
          EXPECT_LE(headerField(f, 3), chunkSize);
          EXPECT_EQ(headerField(f, 4), qint32(i));
          EXPECT_EQ(headerField(f, 5), qint32(expectedCount));
          EXPECT_EQ(f.mid(pq::kFrameHeaderLength), payload.mid(joined, headerField(f, 3)));
          joined += headerField(f, 3);
        }
        EXPECT_EQ(joined, payload.size());

        // Delivered backwards, the package completes on the last frame fed.
        std::reverse(frames.begin(), frames.end());
        // A fresh accumulator for each combination keeps packages apart, since they all use the ID
        // 77.
        pq::ChunkAccumulator acc;
        pqtest::LogCapture log;
        std::vector<NetSocketMessage> out;
        for (size_t i = 0; i < frames.size(); ++i) {
          out = acc.feed(frames[i]);
          if (i + 1 < frames.size()) {
            ASSERT_TRUE(out.empty());
          }
        }
        ASSERT_EQ(out.size(), 1u);
        // The server form is compared because it includes "Success" when set, which toJsonUtf8
        // leaves out.
        EXPECT_EQ(out[0].toServerJsonUtf8(), m.message.toServerJsonUtf8());
        EXPECT_EQ(out[0].success, m.message.success);
        EXPECT_TRUE(log.lines().isEmpty());
        // A finished package must also leave the accumulator's pending set.
        EXPECT_EQ(acc.pendingCount(), 0);
      }
    }
  }
}

// Below the threshold the requested compression has no effect, and the payload is the bare JSON
// text.
TEST(ServerFraming, CompressesOnlyFromTheThreshold) {
  const NetSocketMessage small = smallMessage();
  ASSERT_LT(small.toJsonUtf8().size(), pq::kCompressionThreshold);
  for (FrameCompression c : {FrameCompression::Raw, FrameCompression::Zlib, FrameCompression::None})
    EXPECT_EQ(pq::encodeServerPayload(small, c), small.toJsonUtf8());

  const QByteArray text = largeMessage().toJsonUtf8();
  QByteArray inflated;
  ASSERT_EQ(pq::inflateZlib(pq::encodeServerPayload(largeMessage(), FrameCompression::Zlib),
                            text.size(), inflated),
            pq::InflateStatus::Ok);
  EXPECT_EQ(inflated, text);
  EXPECT_EQ(pq::encodeServerPayload(largeMessage(), FrameCompression::None), text);
}

TEST(ServerFraming, DecodesClientFrames) {
  for (const NetSocketMessage &m : {smallMessage(), largeMessage()}) {
    SCOPED_TRACE(m.doAction.toStdString());
    QString error;
    const auto decoded = pq::decodeClientFrame(pq::encodeMessage(m), &error);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->toJsonUtf8(), m.toJsonUtf8());
    EXPECT_TRUE(error.isEmpty());
  }
}

TEST(ServerFraming, RejectsMalformedClientFramesWithoutThrowing) {
  const struct {
    const char *name;
    QByteArray frame;
    // True when the error must start with the decoder's prefix. Valid JSON that is not an object
    // is refused without that line; unparsable bytes and wrongly typed keys produce it.
    bool errorLine;
  } cases[] = {
      {"empty", QByteArray(), true},
      {"open brace", QByteArray("{"), true},
      {"JSON list", QByteArray("[1]"), false},
      {"JSON text value", pq::deflateRaw(QByteArray(300, ' ') + "\"x\""), false},
      {"random bytes", QByteArray("\x01\x02\xff\xfe\x00\x10", 6), true},
      {"request id as text", QByteArray(R"({"DoAction":"Login","ClientRequestID":"x"})"), true},
      {"deflated garbage", pq::deflateRaw(QByteArray(500, '\xff')), true},
  };
  // The random bytes are built with an explicit length of 6, because the zero byte among them
  // would otherwise end the array early.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    std::optional<NetSocketMessage> decoded;
    EXPECT_NO_THROW(decoded = pq::decodeClientFrame(c.frame, &error));
    EXPECT_FALSE(decoded.has_value());
    EXPECT_EQ(error.startsWith(QStringLiteral("[PacketCodec] decode msg error: ")), c.errorLine)
        << error.toStdString();
  }
}

}  // namespace
