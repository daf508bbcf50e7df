// The control channel client against the real stand-in server.
#include "socket_test_support.h"

using pqtest::spinFor;
using pqtest::spinUntil;
using pqtest::StandInProcess;

namespace {

const QString kPhone = QStringLiteral("13800000000");

// Each test starts its own server process and talks to it through real clients. The log capture
// and the token storage are fixture members, so they outlive the clients, which are locals of the
// test bodies.
class StandInControlTest : public ::testing::Test {
 protected:
  // Short delays keep the tests quick. The 300 ms reconnect interval also sets the waits below:
  // 700 ms without a reconnection spans two ticks, at 300 and 600 ms.
  static pq::SocketTimings timings() {
    pq::SocketTimings t;
    t.requestSettle = std::chrono::milliseconds(20);
    t.reconnectInterval = std::chrono::milliseconds(300);
    t.dataChannelDelay = std::chrono::milliseconds(50);
    return t;
  }
  std::unique_ptr<pq::SocketClient> makeClient(StandInProcess &server, QUrl url = {}) {
    if (url.isEmpty()) url = QUrl(server.url().toString() + QStringLiteral("/ws"));
    return std::make_unique<pq::SocketClient>(
        pq::SocketClientOptions{url, server.caPath(), timings()});
  }
  // Interactive sign-in with the image code the stand-in prints.
  std::optional<pq::LoginResponseBody> signIn(pq::SocketClient &client, StandInProcess &server) {
    // The image must be requested first, because that request makes the server print the code that
    // login needs.
    auto image = pqtest::runTask(client.getImageCode());
    EXPECT_TRUE(image->value) << qPrintable(image->error);
    // EXPECT_TRUE records a failure but goes on, so the helper has to leave by itself before it
    // waits for a code that was not issued.
    if (!image->value) return std::nullopt;
    const QString code = server.waitForCode(QStringLiteral("image"));
    auto out = pqtest::runTask(client.login(kPhone, server.demoPassword(), code));
    EXPECT_TRUE(out->value) << qPrintable(out->error);
    return out->value;
  }

  pqtest::LogCapture log;
  pqtest::SocketStorage storage;
};

TEST_F(StandInControlTest, SignsInWithThePrintedImageCode) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  auto client = makeClient(server);
  const auto body = signIn(*client, server);
  ASSERT_TRUE(body);
  EXPECT_GE(body->reloadtoken.size(), 22);
  EXPECT_EQ(body->phone, kPhone);
  EXPECT_TRUE(body->personId);
  EXPECT_TRUE(client->loggedIn());
  EXPECT_FALSE(client->sessionId().isEmpty());
  EXPECT_TRUE(client->hasServerSubscriptionSnapshot());

  // A wrong password is refused with the server's own words.
  auto other = makeClient(server);
  auto image = pqtest::runTask(other->getImageCode());
  ASSERT_TRUE(image->value);
  const QString code = server.waitForCode(QStringLiteral("image"));
  auto refused = pqtest::runTask(other->login(kPhone, QStringLiteral("wrong-pass"), code));
  EXPECT_FALSE(refused->value);
  EXPECT_EQ(refused->error, "手机号或密码错误");
  EXPECT_FALSE(other->loggedIn());
}

// The second process gets the same data directory and the same port, so the client's unchanged
// address reaches a server that still knows the token issued by the first.
TEST_F(StandInControlTest, SignsInAgainSilentlyAfterTheServerRestarts) {
  QTemporaryDir dataDir;
  auto server = std::make_unique<StandInProcess>(QStringList{}, dataDir.path());
  ASSERT_TRUE(server->start()) << qPrintable(server->stderrText());
  const QUrl url(server->url().toString() + QStringLiteral("/ws"));
  auto client = makeClient(*server, url);
  const auto body = signIn(*client, *server);
  ASSERT_TRUE(body);
  // Silent sign-in reads the token from storage, so it has to be there before the connection
  // drops.
  storage.setToken(body->reloadtoken);

  server->stop();
  ASSERT_TRUE(spinUntil([&] { return !client->connected(); }, 10000));
  EXPECT_FALSE(client->loggedIn());
  // Cleared once the drop has been noticed, so that the lines of the first connection cannot
  // satisfy the order check below.
  log.clear();

  server = std::make_unique<StandInProcess>(
      QStringList{QStringLiteral("--port"), QString::number(url.port())}, dataDir.path());
  ASSERT_TRUE(server->start()) << qPrintable(server->stderrText());
  ASSERT_TRUE(spinUntil([&] { return client->loggedIn(); }, 15000));
  int at = 0;
  for (const char *line : {"[socket] reconnecting...", "[socket] onOpen",
                           "[socket] _autoReLogin: 发送 ReLogin 恢复会话...",
                           "[socket] ReLogin 成功, loggedIn=true"}) {
    // Each search starts at the previous match. A missing line yields a negative index, which
    // fails the comparison, and the max below keeps the search position from moving back.
    const int next = pqtest::logIndex(log, QString::fromUtf8(line), at);
    EXPECT_GE(next, at) << line;
    at = std::max(at, next);
  }
  EXPECT_EQ(storage.token(), body->reloadtoken);
}

TEST_F(StandInControlTest, ASecondDeviceSignInClosesTheFirst) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  auto first = makeClient(server);
  ASSERT_TRUE(signIn(*first, server));
  int kicked = 0;
  first->onTwoLogin = [&] { ++kicked; };

  auto second = makeClient(server);
  ASSERT_TRUE(signIn(*second, server));
  // The notice reaches the first client over its own connection, some time after the second login
  // has returned, hence the wait.
  ASSERT_TRUE(spinUntil([&] { return kicked == 1; }, 5000));
  EXPECT_FALSE(first->loggedIn());
  EXPECT_FALSE(first->connected());
  EXPECT_TRUE(first->manuallyClosed());
  EXPECT_TRUE(second->loggedIn());
  spinFor(700);  // two monitor ticks: no reconnection
  EXPECT_FALSE(first->connected());
}

TEST_F(StandInControlTest, RefusedReLoginLeavesTheTokenInPlace) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  storage.setToken(QStringLiteral("not-a-real-token"));
  auto client = makeClient(server);
  auto out = pqtest::runTask(client->ensureLoggedIn());
  // The task finishes with an explicit false, which differs from an empty value. A refusal is an
  // answer: the connection stays up and the stored token is not erased.
  EXPECT_EQ(out->value, false);
  EXPECT_FALSE(client->loggedIn());
  EXPECT_TRUE(client->connected());
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] ReLogin 被拒绝: ")));
  EXPECT_EQ(storage.token(), "not-a-real-token");
}

}  // namespace
