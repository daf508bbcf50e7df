// The line over every screen while the control channel is lost, against the
// real stand-in stopped and started again on the same port.
#include "ui/ui_fixture.h"

#include "data/socket/socket_client.h"
#include "data/socket/socket_connection_notifier.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "ui/app/connection_status_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using pqtest::spinUntil;
using pqtest::StandInProcess;

class ConnectionBarTest : public pqtest::UiFixture {};

TEST_F(ConnectionBarTest, ShowsWhileTheConnectionIsLostAndReconnectsAtOnce) {
  auto first = std::make_unique<StandInProcess>();
  ASSERT_TRUE(first->start()) << qPrintable(first->stderrText());
  // The client below keeps the URL and CA path of this first process for its whole life, so the
  // replacement has to come up on the same port and is given the same data folder. Both are read
  // before the process is stopped.
  const QString dataDir = first->dataDir();
  const int port = first->url().port();
  pq::SocketTimings timings;
  // A minute is far longer than the 10 second waits below, so a reconnect within them cannot come
  // from the timer.
  timings.reconnectInterval = std::chrono::seconds(60);  // only the button reconnects here
  pq::SocketClient client(pq::SocketClientOptions{
      QUrl(first->url().toString() + QStringLiteral("/ws")), first->caPath(), timings});
  pq::SocketConnectionNotifier connection(client);
  pq::ConnectionStatusBar bar(client, connection);
  bar.setGrace(200);

  QCoro::waitFor(client.connect());
  ASSERT_TRUE(client.connected());
  // Waits longer than the grace of 200, so a bar that was merely delayed would be showing by now.
  QTest::qWait(300);
  EXPECT_FALSE(bar.isVisible()) << "nothing to say while connected";

  first->stop();
  ASSERT_TRUE(spinUntil([&] { return bar.isVisible(); }, 10000));
  // Only the start of the text is compared, because the part about the next attempt follows it.
  EXPECT_TRUE(bar.messageLabel()->text().startsWith(pq::ConnectionStatusBar::lostText))
      << bar.messageLabel()->text().toStdString();
  EXPECT_TRUE(bar.messageLabel()->text().contains(QStringLiteral("下次尝试")));

  // The server is back on the same port; the user does not wait a minute.
  StandInProcess second({QStringLiteral("--port"), QString::number(port)}, dataDir);
  ASSERT_TRUE(second.start()) << qPrintable(second.stderrText());
  QTest::mouseClick(bar.reconnectButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return client.connected(); }, 10000));
  ASSERT_TRUE(spinUntil([&] { return !bar.isVisible(); }, 2000));
}

TEST_F(ConnectionBarTest, SaysSoWhenTheServerCannotBeReachedAtAll) {
  pq::SocketTimings timings;
  timings.connectTimeout = std::chrono::milliseconds(500);
  pq::SocketClient client(
      pq::SocketClientOptions{QUrl(QStringLiteral("wss://127.0.0.1:9/ws")), QString(), timings});
  pq::SocketConnectionNotifier connection(client);
  pq::ConnectionStatusBar bar(client, connection);
  // With no grace, the bar's staying hidden on the next line rests on no attempt having ended, not
  // on a delay.
  bar.setGrace(0);
  EXPECT_FALSE(bar.isVisible()) << "not before the first attempt has ended";
  QCoro::waitFor(client.connect());
  ASSERT_TRUE(spinUntil([&] { return bar.isVisible(); }, 3000));
  EXPECT_EQ(bar.messageLabel()->text(), pq::ConnectionStatusBar::unreachableText);

  // The capture starts after the first attempt has failed, so the connecting line it waits for has
  // to be logged after this point.
  pqtest::LogCapture log;
  QTest::mouseClick(bar.reconnectButton(), Qt::LeftButton);
  EXPECT_TRUE(
      spinUntil([&] { return log.contains(QStringLiteral("[socket] connecting to")); }, 3000));
  client.disconnect();
  EXPECT_TRUE(spinUntil([&] { return !bar.isVisible(); }, 2000)) << "closed on purpose: silent";
}

}  // namespace
