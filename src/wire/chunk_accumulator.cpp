/*
 * Turns binary frames into messages. feed() checks a frame's header, then either decodes a
 * one-chunk package at once or files the chunk under its package id in _pending. The last missing
 * chunk takes the package out of the map and through _complete() to _decode(). _pendingBytes is
 * the sum of heldBytes over the map, so code that adds or removes entries must adjust it too. When
 * a limit would be passed, packages that began arriving earliest are dropped first, sparing the
 * one being fed.
 */
#include "wire/chunk_accumulator.h"

#include "wire/log.h"

#include <QtEndian>

#include <cstring>

namespace pq {

namespace {

struct FrameHeader {
  qint32 packageId;
  qint32 totalLength;
  qint32 chunkLength;
  qint32 chunkIndex;
  qint32 chunkCount;
};

// Nothing here checks the size, so the caller must first make sure the frame holds a full header.
// Fields are little-endian 32-bit values: field(3) starts at byte 12.
FrameHeader readHeader(const QByteArray &frame) {
  const char *p = frame.constData();
  const auto field = [p](int i) { return qFromLittleEndian<qint32>(p + 4 * i); };
  // Bytes 8..11 are the server's own and are not read.
  return {field(0), field(1), field(3), field(4), field(5)};
}

std::vector<NetSocketMessage> dropFrame(qint32 packageId, const QString &why) {
  logLine(QStringLiteral("[PacketCodec] frame of package %1 dropped: ").arg(packageId) + why);
  return {};
}

}  // namespace

ChunkAccumulator::ChunkAccumulator(ChunkAccumulatorLimits limits) : _limits(limits) {}

void ChunkAccumulator::clear() {
  _pending.clear();
  _pendingBytes = 0;
}

std::vector<NetSocketMessage> ChunkAccumulator::feed(const QByteArray &frame) {
  if (frame.size() < kFrameHeaderLength) return {};
  const FrameHeader h = readHeader(frame);
  const qint32 id = h.packageId;

  if (h.chunkCount <= 0) return dropFrame(id, QStringLiteral("chunk count %1").arg(h.chunkCount));
  if (h.totalLength <= 0)
    return dropFrame(id, QStringLiteral("total length %1").arg(h.totalLength));
  if (h.chunkIndex < 0 || h.chunkIndex >= h.chunkCount)
    return dropFrame(id,
                     QStringLiteral("chunk index %1 of %2").arg(h.chunkIndex).arg(h.chunkCount));
  // Shorter frames have already returned, so the subtraction cannot go negative. Bytes after the
  // chunk are allowed and ignored.
  if (h.chunkLength < 0 || h.chunkLength > frame.size() - kFrameHeaderLength)
    return dropFrame(id, QStringLiteral("chunk length %1 in a frame of %2 bytes")
                             .arg(h.chunkLength)
                             .arg(frame.size()));
  if (h.totalLength > _limits.maxPackageLength)
    return dropFrame(id, QStringLiteral("total length %1 over the limit").arg(h.totalLength));
  if (h.chunkCount > _limits.maxChunkCount)
    return dropFrame(id, QStringLiteral("chunk count %1 over the limit").arg(h.chunkCount));

  auto it = _pending.find(id);
  if (it == _pending.end()) {
    if (h.chunkCount == 1) {
      // A whole package in one frame: decode it where it lies.
      if (h.chunkLength == h.totalLength)
        return _decode(QByteArrayView(frame.constData() + kFrameHeaderLength, h.chunkLength));
      // The two lengths differ here, so _complete() logs whether the package is too long or too
      // short and returns nothing.
      PendingPackage single{h.totalLength, 1, {}, 0, 0};
      single.slots.emplace(0, Chunk{frame, h.chunkLength});
      return _complete(id, single);
    }
    // Room is made before inserting: at a limit of 64 with 64 pending, one goes and the new
    // package is again the 64th.
    if (int(_pending.size()) >= _limits.maxPendingPackages)
      _dropOldest(id, "too many pending packages");
    it = _pending.emplace(id, PendingPackage{h.totalLength, h.chunkCount, {}, 0, _nextArrival++})
             .first;
  } else if (it->second.totalLength != h.totalLength || it->second.chunkCount != h.chunkCount) {
    return dropFrame(id, QStringLiteral("header (total %1, count %2) differs from the package's "
                                        "(total %3, count %4)")
                             .arg(h.totalLength)
                             .arg(h.chunkCount)
                             .arg(it->second.totalLength)
                             .arg(it->second.chunkCount));
  }

  PendingPackage &package = it->second;
  // A repeated chunk keeps the first copy and is not counted again.
  if (package.slots.count(h.chunkIndex)) return {};

  // The held chunk shares the whole frame buffer, so the header is charged as well: a 1000-byte
  // frame costs 1064.
  const qint64 cost = frame.size() + kPendingChunkOverhead;
  // Making room may erase other packages, but erasing from an unordered_map leaves iterators and
  // references to the remaining entries valid, so `it` and `package` can still be used.
  if (!_makeRoom(id, cost)) {
    logLine(QStringLiteral("[PacketCodec] package %1 dropped: it would hold more than %2 bytes")
                .arg(id)
                .arg(_limits.maxPendingBytes));
    _erase(it);
    return {};
  }
  package.slots.emplace(h.chunkIndex, Chunk{frame, h.chunkLength});
  package.heldBytes += cost;
  _pendingBytes += cost;
  // Indexes are unique and lie in 0..chunkCount-1, so a full count means that no chunk is missing.
  if (qint64(package.slots.size()) < package.chunkCount) return {};

  _pendingBytes -= package.heldBytes;
  // `package` refers into the map entry, so its content must be moved out before erase() destroys
  // it.
  PendingPackage complete = std::move(package);
  _pending.erase(it);
  return _complete(id, complete);
}

// Accepts a package only if its chunk lengths add up to exactly totalLength. The sum is 64-bit, so
// many large chunks cannot overflow it.
std::vector<NetSocketMessage> ChunkAccumulator::_complete(qint32 id, PendingPackage &package) {
  qint64 sum = 0;
  for (const auto &[index, chunk] : package.slots) sum += chunk.length;
  if (sum > package.totalLength) {
    logLine(QStringLiteral("[PacketCodec] package %1 dropped: chunks add up to %2 bytes, "
                           "more than its total length %3")
                .arg(id)
                .arg(sum)
                .arg(package.totalLength));
    return {};
  }
  if (sum < package.totalLength) {
    // Joined, its zero tail could never parse; saying so up front spares
    // allocating the declared length for a few received bytes.
    logLine(QStringLiteral("[PacketCodec] decode msg error: package %1 has %2 of its %3 bytes")
                .arg(id)
                .arg(sum)
                .arg(package.totalLength));
    return {};
  }
  // The one copy: every chunk straight into a buffer of the declared length.
  QByteArray joined(package.totalLength, Qt::Uninitialized);
  char *out = joined.data();
  // The map iterates by index, so chunks that arrived as 2, 0, 1 are copied as 0, 1, 2. Their sum
  // equals totalLength, so the loop fills the uninitialized buffer exactly.
  for (const auto &[index, chunk] : package.slots) {
    std::memcpy(out, chunk.frame.constData() + kFrameHeaderLength, size_t(chunk.length));
    out += chunk.length;
  }
  package.slots.clear();
  return _decode(joined);
}

// A payload that gives no message yields an empty vector; a line is logged only if the decoder
// supplied one.
std::vector<NetSocketMessage> ChunkAccumulator::_decode(QByteArrayView payload) const {
  PayloadDecodeResult r = decodePayload(payload, _limits.maxInflatedLength);
  if (!r.logLine.isEmpty()) logLine(r.logLine);
  std::vector<NetSocketMessage> out;
  if (r.message) out.push_back(std::move(*r.message));
  return out;
}

// Expects keepId to be in the map already, so with two or more entries there is another one to
// drop and each pass shrinks the map. With a limit of 1000, 900 held and 200 wanted, packages go
// until at most 800 are held. A chunk that exceeds the limit by itself is refused before anything
// is evicted.
bool ChunkAccumulator::_makeRoom(qint32 keepId, qint64 bytes) {
  if (bytes > _limits.maxPendingBytes) return false;
  while (_pendingBytes + bytes > _limits.maxPendingBytes) {
    if (_pending.size() <= 1) return false;  // only the package being added is left
    _dropOldest(keepId, "pending bytes over the limit");
  }
  return true;
}

// Age is counted from a package's first chunk; later chunks do not make it younger.
void ChunkAccumulator::_dropOldest(qint32 keepId, const char *why) {
  auto oldest = _pending.end();
  for (auto it = _pending.begin(); it != _pending.end(); ++it) {
    if (it->first == keepId) continue;
    if (oldest == _pending.end() || it->second.arrival < oldest->second.arrival) oldest = it;
  }
  if (oldest == _pending.end()) return;
  logLine(QStringLiteral("[PacketCodec] package %1 dropped unfinished (%2 of %3 chunks): %4")
              .arg(oldest->first)
              .arg(oldest->second.slots.size())
              .arg(oldest->second.chunkCount)
              .arg(QLatin1String(why)));
  _erase(oldest);
}

// Subtracts the bytes while the entry still exists; `it` is invalid afterwards.
void ChunkAccumulator::_erase(std::unordered_map<qint32, PendingPackage>::iterator it) {
  _pendingBytes -= it->second.heldBytes;
  _pending.erase(it);
}

}  // namespace pq
