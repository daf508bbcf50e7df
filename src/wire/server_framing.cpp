#include "wire/server_framing.h"

#include "wire/packet_codec.h"
#include "wire/zlib_codec.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace pq {

QByteArray encodeServerPayload(const NetSocketMessage &message, FrameCompression compression) {
  // Replies carry "Success"; only the client side leaves it out.
  QByteArray text = message.toServerJsonUtf8();
  if (text.size() < kCompressionThreshold) return text;
  switch (compression) {
    case FrameCompression::Raw:
      return deflateRaw(text, kServerDeflateLevel);
    case FrameCompression::Zlib:
      return deflateZlib(text, kServerDeflateLevel);
    case FrameCompression::None:
      break;
  }
  return text;
}

std::vector<QByteArray> splitIntoFrames(const QByteArray &payload, qint32 packageId,
                                        qsizetype chunkSize) {
  // Keeps the division below from hitting zero.
  chunkSize = std::max<qsizetype>(chunkSize, 1);
  const qsizetype total = payload.size();
  // Rounds up, so 10 bytes in chunks of 4 give 3 frames of 4, 4 and 2. An empty payload still
  // yields one frame, made of the header alone.
  const qsizetype count = std::max<qsizetype>(1, (total + chunkSize - 1) / chunkSize);
  std::vector<QByteArray> frames;
  frames.reserve(size_t(count));
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype offset = i * chunkSize;
    const qsizetype length = std::min(chunkSize, total - offset);
    QByteArray frame(kFrameHeaderLength + length, Qt::Uninitialized);
    char *p = frame.data();
    // Both lengths count payload bytes without the header, and must fit in 32 signed bits.
    const qint32 fields[6] = {packageId,      qint32(total), 0,
                              qint32(length), qint32(i),     qint32(count)};
    for (int f = 0; f < 6; ++f) qToLittleEndian<qint32>(fields[f], p + 4 * f);
    if (length > 0)
      std::memcpy(p + kFrameHeaderLength, payload.constData() + offset, size_t(length));
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<QByteArray> encodeServerFrames(const NetSocketMessage &message, qint32 packageId,
                                           FrameCompression compression, qsizetype chunkSize) {
  return splitIntoFrames(encodeServerPayload(message, compression), packageId, chunkSize);
}

std::optional<NetSocketMessage> decodeClientFrame(const QByteArray &frame, QString *error) {
  PayloadDecodeResult r = decodePayload(frame);
  // Overwritten on success too, with an empty line. JSON that is not an object also leaves it
  // empty, so test the returned optional to detect failure.
  if (error) *error = r.logLine;
  return std::move(r.message);
}

}  // namespace pq
