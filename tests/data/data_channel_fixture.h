#pragma once

// A client that signs in silently (ReLogin) to the scriptable peer, which
// plays both endpoints: it greets every connection with "OpenSuccess",
// accepts ReLogin and DataAuth, answers heartbeats and serves FocusCode with
// a sync id and its "SyncComplete". Tests replace the parts they examine.
#include "socket_test_support.h"
#include "store_fixtures.h"
#include "support/test_peer.h"

#include <functional>

namespace pqtest {

// A task without a result as one with, for startTask/runTask.
inline QCoro::Task<bool> done(QCoro::Task<void> task) {
  co_await task;
  co_return true;
}

class DataPeerTest : public ::testing::Test {
 protected:
  using Message = pq::NetSocketMessage;
  using Handler = std::function<void(QWebSocket *, const Message &)>;

  void SetUp() override {
    ASSERT_TRUE(peer.start());
    storage.setToken(QStringLiteral("tok-1"));
    peer.onConnection = [this](QWebSocket *s, int) {
      peer.push(s, QStringLiteral("OpenSuccess"), "");
    };
    peer.onMessage = [this](QWebSocket *s, const Message &m) { route(s, m); };
    onDataAuth = [this](QWebSocket *s, const Message &m) { peer.reply(s, m, "认证成功", true); };
    onFocus = [this](QWebSocket *s, const Message &m) { serveFocus(s, m); };
  }

  static pq::SocketTimings fastTimings() {
    pq::SocketTimings t;
    t.requestSettle = std::chrono::milliseconds(10);
    t.dataChannelDelay = std::chrono::milliseconds(10);
    t.signInFallback = std::chrono::milliseconds(2000);  // "OpenSuccess" signs in first
    return t;
  }

  pq::SocketClient &makeClient(pq::SocketTimings timings = fastTimings()) {
    client = std::make_unique<pq::SocketClient>(
        pq::SocketClientOptions{peer.url(), peer.caPath(), timings});
    pushRemover = client->onPush([this](const Message &m) { pushes.push_back(m); });
    return *client;
  }

  // Signs in and waits until the first data connection has been judged.
  bool signIn(pq::SocketTimings timings = fastTimings()) {
    if (!client) makeClient(timings);
    auto out = runTask(client->ensureLoggedIn());
    if (out->value != true) return false;
    return spinUntil(
        [&] {
          return client->dataChannelConnected() ||
                 logIndex(log, QStringLiteral("[socket-data] 当前通道失效")) >= 0;
        },
        5000);
  }

  // The sync id the peer hands out for the n-th FocusCode (1-based).
  static QString syncIdFor(int n) { return QStringLiteral("sync-%1").arg(n); }

  // Replies with a sync id and ends the (empty) stream on the data endpoint.
  void serveFocus(QWebSocket *control, const Message &m) {
    const QString id = syncIdFor(++focusCount);
    peer.reply(control, m, boost::json::object{{"syncId", id.toStdString()}});
    if (QWebSocket *data = peer.latestData())
      peer.push(data, QStringLiteral("SyncComplete"),
                boost::json::object{{"syncId", id.toStdString()}}, m.code);
  }

  std::vector<Message> focusRequests() const {
    return peer.receivedWithAction(QStringLiteral("FocusCode"), QStringLiteral("/ws"));
  }

  LogCapture log;
  SocketStorage storage;
  TestPeer peer;
  std::unique_ptr<pq::SocketClient> client;
  std::vector<Message> pushes;
  pq::ListenerRemover pushRemover;

  Handler onDataAuth;
  Handler onFocus;
  Handler onControl;  // any other control request
  Handler onData;     // any other data message
  bool answerDataHeart = true;
  int focusCount = 0;

 private:
  void route(QWebSocket *s, const Message &m) {
    const QString &a = m.doAction;
    if (TestPeer::isData(s)) {
      if (a == QLatin1String("DataAuth")) {
        if (onDataAuth) onDataAuth(s, m);
      } else if (a == QLatin1String("Heart")) {
        if (answerDataHeart) peer.reply(s, m, "");
      } else if (onData) {
        onData(s, m);
      }
      return;
    }
    if (a == QLatin1String("ReLogin"))
      peer.reply(s, m, boost::json::object{{"sessionId", "s-1"}, {"personId", 7}});
    else if (a == QLatin1String("Heart"))
      peer.reply(s, m, "");
    else if (a == QLatin1String("FocusCode") && onFocus)
      onFocus(s, m);
    else if (onControl)
      onControl(s, m);
  }
};

}  // namespace pqtest
