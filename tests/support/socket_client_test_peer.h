#pragma once

#include "data/socket/socket_client.h"

namespace pq {

// The channel's own steps, reached by its tests and benchmarks without
// widening the client's public face.
class SocketClientTestPeer {
 public:
  static QCoro::Task<bool> connectDataChannel(SocketClient &c) { return c._connectDataChannel(); }
  static void disconnectDataChannel(SocketClient &c) { c._disconnectDataChannel(); }
  static const std::deque<QString> &earlySyncIds(const SocketClient &c) {
    return c._earlySyncIdList;
  }
  // The next request number is the value after this one.
  static void setRequestCounter(SocketClient &c, qint64 value) { c._nextRequestNumber = value; }
  static std::size_t pendingCount(const SocketClient &c) { return c._pending.size(); }
  // As if the server had pushed an AI result.
  static void pushAIResult(SocketClient &c, const boost::json::value &body) {
    c._handleAIResultPush(body);
  }
};

}  // namespace pq
