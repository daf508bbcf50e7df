/*
 * Compresses and inflates whole in-memory buffers with zlib, as raw DEFLATE or in the zlib format.
 * The public functions only pick the window bits, whose negative sign tells zlib to expect no
 * header or trailer. All inflating runs through one loop that hands fixed-size pieces to a sink;
 * the QByteArray variants use a sink that appends.
 */
#include "wire/zlib_codec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace pq {
namespace {

constexpr int kRawWindowBits = -15;
constexpr int kZlibWindowBits = 15;
constexpr qsizetype kMaxStep = UINT_MAX;  // zlib counts in 32-bit units

// An empty result means failure: even empty input deflates to a few bytes.
QByteArray deflateWith(QByteArrayView in, int level, int windowBits) {
  if (in.size() > kMaxStep) return {};
  z_stream s{};
  if (deflateInit2(&s, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound guarantees that one Z_FINISH call completes the stream.
  QByteArray out;
  out.resize(qsizetype(deflateBound(&s, uLong(in.size()))));
  s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  s.avail_in = uInt(in.size());
  s.next_out = reinterpret_cast<Bytef *>(out.data());
  s.avail_out = uInt(out.size());
  const int ret = deflate(&s, Z_FINISH);
  const qsizetype written = out.size() - qsizetype(s.avail_out);
  deflateEnd(&s);
  if (ret != Z_STREAM_END) return {};
  out.resize(written);
  return out;
}

constexpr qsizetype kPieceSize = 64 * 1024;

InflateStatus inflateStream(QByteArrayView in, qsizetype maxOut, int windowBits,
                            const InflateSink &sink) {
  if (in.size() > kMaxStep) return InflateStatus::Failed;
  z_stream s{};
  if (inflateInit2(&s, windowBits) != Z_OK) return InflateStatus::Failed;
  s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  s.avail_in = uInt(in.size());
  // Overwritten on every pass, so a sink has to use or copy the bytes before it returns.
  char piece[kPieceSize];
  qsizetype produced = 0;
  // Stays Failed unless a branch below sets it, which covers damaged and truncated input.
  InflateStatus status = InflateStatus::Failed;
  for (;;) {
    s.next_out = reinterpret_cast<Bytef *>(piece);
    s.avail_out = uInt(kPieceSize);
    const int ret = inflate(&s, Z_NO_FLUSH);
    const qsizetype got = kPieceSize - qsizetype(s.avail_out);
    produced += got;
    // Checked before the sink runs, so no byte past the limit is delivered. With maxOut 100000, a
    // first full piece of 65536 goes out; a second makes 131072 and ends in TooLarge.
    if (produced > std::max<qsizetype>(maxOut, 0)) {
      status = InflateStatus::TooLarge;
      break;
    }
    // A sink that refuses the last piece still gives Stopped, even if the stream ended with it.
    if (got > 0 && !sink(piece, got)) {
      status = InflateStatus::Stopped;
      break;
    }
    if (ret == Z_STREAM_END) {
      status = InflateStatus::Ok;
      break;
    }
    // Z_BUF_ERROR with room left: the input ended before the stream did.
    if (ret != Z_OK && !(ret == Z_BUF_ERROR && s.avail_out == 0)) break;
  }
  inflateEnd(&s);
  return status;
}

InflateStatus inflateInto(QByteArrayView in, qsizetype maxOut, QByteArray &out, int windowBits) {
  out.clear();
  // A guess of four times the input, at least 4096 and capped by maxOut, so a generous limit alone
  // doesn't allocate much: 1000 bytes in reserve 4096.
  out.reserve(std::min(maxOut, std::max<qsizetype>(in.size() * 4, 4096)));
  return inflateStream(in, maxOut, windowBits, [&out](const char *data, qsizetype size) {
    out.append(data, size);
    return true;
  });
}

}  // namespace

QByteArray deflateRaw(QByteArrayView in, int level) {
  return deflateWith(in, level, kRawWindowBits);
}

QByteArray deflateZlib(QByteArrayView in, int level) {
  return deflateWith(in, level, kZlibWindowBits);
}

InflateStatus inflateRaw(QByteArrayView in, qsizetype maxOut, QByteArray &out) {
  return inflateInto(in, maxOut, out, kRawWindowBits);
}

InflateStatus inflateZlib(QByteArrayView in, qsizetype maxOut, QByteArray &out) {
  return inflateInto(in, maxOut, out, kZlibWindowBits);
}

InflateStatus inflateRawTo(QByteArrayView in, qsizetype maxOut, const InflateSink &sink) {
  return inflateStream(in, maxOut, kRawWindowBits, sink);
}

}  // namespace pq
