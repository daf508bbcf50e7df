// The secure channel port under connections that never finish their
// handshake: newcomers are still accepted, and stalled handshakes end.
#include "demo_sign_in.h"
#include "support/stand_in_harness.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using pqtest::StandInProcess;

namespace {

// Connections that send nothing, as a port scanner or a stalled client leaves them.
std::vector<std::unique_ptr<QTcpSocket>> openSilent(quint16 port, int count) {
  std::vector<std::unique_ptr<QTcpSocket>> out;
  for (int i = 0; i < count; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, port);
    out.push_back(std::move(s));
  }
  pqtest::spinUntil(
      [&] {
        for (const auto &s : out)
          if (s->state() == QAbstractSocket::ConnectingState ||
              s->state() == QAbstractSocket::HostLookupState)
            return false;
        return true;
      },
      10000);
  return out;
}

TEST(ConnectionFlood, SilentAndAbandonedConnectionsDoNotKeepNewClientsOut) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  const auto port = quint16(server.url().port());
  auto silent = openSilent(port, 60);
  for (int i = 0; i < 40; ++i) {  // connect, then close at once
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    s.waitForConnected(2000);
    s.abort();
  }
  // Whether it signs in at all, within the client's usual waits; how fast
  // is a figure of the attack tests, not something to time on a busy machine.
  EXPECT_GE(servertest::newClientSignInMs(server, 5000), 0);
}

TEST(ConnectionFlood, StalledHandshakesAreClosedAfterTheTimeOut) {
  StandInProcess server({"--limit", "tls-handshake-ms=300"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  // Silent before TLS, and encrypted but stopping inside the WebSocket upgrade.
  auto stalled = openSilent(quint16(server.url().port()), 3);
  for (int i = 0; i < 2; ++i) {
    auto s = std::make_unique<QSslSocket>();
    s->setSslConfiguration(pqtest::trustingConfiguration(server.caPath()));
    s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(server.url().port()));
    ASSERT_TRUE(s->waitForEncrypted(5000));
    s->write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    stalled.push_back(std::move(s));
  }
  const bool allClosed = pqtest::spinUntil(
      [&] {
        for (const auto &s : stalled)
          if (s->state() != QAbstractSocket::UnconnectedState) return false;
        return true;
      },
      5000);
  EXPECT_TRUE(allClosed);
  EXPECT_GE(servertest::newClientSignInMs(server, 5000), 0);
}

}  // namespace
