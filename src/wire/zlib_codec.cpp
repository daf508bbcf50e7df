#include "wire/zlib_codec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace pq {
namespace {

constexpr int kRawWindowBits = -15;
constexpr int kZlibWindowBits = 15;
constexpr qsizetype kMaxStep = UINT_MAX;  // zlib counts in 32-bit units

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

InflateStatus inflateWith(QByteArrayView in, qsizetype maxOut, QByteArray &out, int windowBits) {
  z_stream s{};
  if (inflateInit2(&s, windowBits) != Z_OK) return InflateStatus::Failed;
  maxOut = std::max<qsizetype>(maxOut, 0);
  // One byte past the cap tells "exactly at the cap" from "over it".
  const qsizetype limit = maxOut + 1;
  out.resize(std::min(limit, std::max<qsizetype>(in.size() * 4, 4096)));
  s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  qsizetype inLeft = in.size();
  qsizetype produced = 0;
  InflateStatus status = InflateStatus::Failed;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= limit) {
        status = InflateStatus::TooLarge;
        break;
      }
      out.resize(std::min(limit, out.size() * 2));
    }
    const qsizetype inStep = std::min(inLeft, kMaxStep);
    s.avail_in = uInt(inStep);
    const qsizetype outStep = std::min(out.size() - produced, kMaxStep);
    s.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
    s.avail_out = uInt(outStep);
    const int ret = inflate(&s, Z_NO_FLUSH);
    inLeft -= inStep - qsizetype(s.avail_in);
    produced += outStep - qsizetype(s.avail_out);
    if (ret == Z_STREAM_END) {
      status = produced > maxOut ? InflateStatus::TooLarge : InflateStatus::Ok;
      break;
    }
    if (ret == Z_OK) continue;
    // Out of input before the end of the stream, or bad data.
    if (ret != Z_BUF_ERROR || s.avail_out != 0) break;
  }
  inflateEnd(&s);
  if (status == InflateStatus::Ok) out.resize(produced);
  return status;
}

}  // namespace

QByteArray deflateRaw(QByteArrayView in, int level) {
  return deflateWith(in, level, kRawWindowBits);
}

QByteArray deflateZlib(QByteArrayView in, int level) {
  return deflateWith(in, level, kZlibWindowBits);
}

InflateStatus inflateRaw(QByteArrayView in, qsizetype maxOut, QByteArray &out) {
  return inflateWith(in, maxOut, out, kRawWindowBits);
}

InflateStatus inflateZlib(QByteArrayView in, qsizetype maxOut, QByteArray &out) {
  return inflateWith(in, maxOut, out, kZlibWindowBits);
}

}  // namespace pq
