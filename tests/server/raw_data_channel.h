#pragma once

// A data channel spoken over a bare TLS socket, for clients the WebSocket
// class cannot play: one that stops reading, or one that throws away what
// it is sent without decoding it.
#include "demo_sign_in.h"
#include "support/stand_in_harness.h"
#include "wire/chunk_accumulator.h"

#include <QSslSocket>

#include <optional>
#include <utility>
#include <vector>

namespace servertest {

class RawDataChannel {
 public:
  // Upgrades to the data path and authenticates with DataAuth.
  bool open(const pqtest::StandInProcess &server, const QString &token, const QString &sessionId);
  // Takes nothing more from the system: what the server sends piles up on
  // the server's side, as with a stalled or hostile client.
  void stopReading();
  // Reads and drops everything from now on.
  void discardEverything();
  qint64 bytesDiscarded() const { return _discarded; }

 private:
  void sendFrame(const QByteArray &payload);
  std::vector<pq::NetSocketMessage> takeMessages();

  QSslSocket _socket;
  QByteArray _buffer;
  pq::ChunkAccumulator _accumulator;
  qint64 _discarded = 0;
};

}  // namespace servertest
