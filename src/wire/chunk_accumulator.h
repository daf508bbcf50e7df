#pragma once

#include "wire/net_socket_message.h"
#include "wire/packet_codec.h"

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <unordered_map>
#include <vector>

namespace pq {

// Bounds on what one connection's peer can make the reader hold. Packages
// within them are handled exactly as without them.
inline constexpr qint32 kMaxPackageLength = 64 * 1024 * 1024;
inline constexpr qint32 kMaxChunkCount = 65536;
inline constexpr int kMaxPendingPackages = 64;
inline constexpr qint64 kMaxPendingBytes = 128 * 1024 * 1024;
// Bookkeeping charged per held chunk besides its frame, so that floods of
// empty chunks are bounded as well.
inline constexpr qint64 kPendingChunkOverhead = 64;

struct ChunkAccumulatorLimits {
  qint32 maxPackageLength = kMaxPackageLength;
  qint32 maxChunkCount = kMaxChunkCount;
  int maxPendingPackages = kMaxPendingPackages;
  qint64 maxPendingBytes = kMaxPendingBytes;
  qsizetype maxInflatedLength = kMaxInflatedLength;
};

// Joins the chunked, possibly compressed server frames of one connection
// back into messages. Chunks of several packages may interleave.
class ChunkAccumulator {
 public:
  explicit ChunkAccumulator(ChunkAccumulatorLimits limits = {});

  // The messages this frame completed: none or one.
  std::vector<NetSocketMessage> feed(const QByteArray &frame);
  // Forgets every partly received package (a new connection starts).
  void clear();

  int pendingCount() const { return int(_pending.size()); }
  qint64 pendingBytes() const { return _pendingBytes; }

 private:
  // A received chunk stays a reference into its frame until the package is whole.
  struct Chunk {
    QByteArray frame;
    qint32 length = 0;
  };
  struct PendingPackage {
    qint32 totalLength = 0;
    qint32 chunkCount = 0;
    std::map<qint32, Chunk> slots;  // sparse: the declared count costs nothing
    qint64 heldBytes = 0;
    quint64 arrival = 0;
  };

  std::vector<NetSocketMessage> _decode(QByteArrayView payload) const;
  std::vector<NetSocketMessage> _complete(qint32 id, PendingPackage &package);
  bool _makeRoom(qint32 keepId, qint64 bytes);
  void _dropOldest(qint32 keepId, const char *why);
  void _erase(std::unordered_map<qint32, PendingPackage>::iterator it);

  ChunkAccumulatorLimits _limits;
  std::unordered_map<qint32, PendingPackage> _pending;
  qint64 _pendingBytes = 0;
  quint64 _nextArrival = 0;
};

}  // namespace pq
