#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace pq {

// Level of the DEFLATE streams the client writes (32 KiB window).
inline constexpr int kDeflateLevel = 6;
// The stand-in's: it compresses whole levels of bars for every first focus
// of a code, which a trader waits for; level 1 does it in less than half of
// level 6's time, for about a fifth more bytes.
inline constexpr int kServerDeflateLevel = 1;

enum class InflateStatus {
  Ok,
  Failed,    // not a complete stream of that format
  TooLarge,  // would produce more than the allowed output
  Stopped,   // the sink asked to stop
};

// Receives inflated bytes piece by piece; returns false to stop.
using InflateSink = std::function<bool(const char *data, qsizetype size)>;

// Raw DEFLATE (no zlib header, no Adler-32 trailer), finished stream.
QByteArray deflateRaw(QByteArrayView in, int level = kDeflateLevel);
// zlib stream (header, DEFLATE data, Adler-32 trailer).
QByteArray deflateZlib(QByteArrayView in, int level = kDeflateLevel);

// Inflate into `out`, producing at most `maxOut` bytes; bytes after the end of
// the stream are ignored. `out` is unspecified unless the result is Ok.
InflateStatus inflateRaw(QByteArrayView in, qsizetype maxOut, QByteArray &out);
InflateStatus inflateZlib(QByteArrayView in, qsizetype maxOut, QByteArray &out);

// Raw DEFLATE handed over in pieces as it is produced, so that a reader can
// consume it while it is still in cache. Ok only once the stream has ended.
InflateStatus inflateRawTo(QByteArrayView in, qsizetype maxOut, const InflateSink &sink);

}  // namespace pq
