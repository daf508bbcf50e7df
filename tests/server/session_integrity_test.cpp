// Secrets are compared whole, a session ends with its sign-off and keeps one
// data channel, against the real stand-in over TLS.
#include "demo_sign_in.h"
#include "support/stand_in_harness.h"

#include <gtest/gtest.h>

#include <array>

using pqtest::SignedInSession;
using pqtest::StandInProcess;
using pqtest::WireClient;

namespace {

boost::json::string js(const QString &s) {
  return boost::json::string(s.toStdString());
}

// The text followed by a NUL and more, as a C string would stop reading it.
boost::json::string withNul(const QString &s) {
  return boost::json::string(s.toStdString() + std::string("\0garbage", 8));
}

QUrl url(const StandInProcess &s, const char *path) {
  return QUrl(s.url().toString() + QLatin1String(path));
}

TEST(SessionSecrets, ASecretFollowedByANulIsRefused) {
  StandInProcess server;
  ASSERT_TRUE(server.start());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));

  struct Case {
    const char *name;
    const char *action;
    const char *path;
    boost::json::object body;
  };
  const Case cases[] = {
      {"ReLogin token",
       "ReLogin",
       "/ws",
       {{"token", withNul(s.reloadToken)}, {"ClientType", "app"}, {"Platform", "windows"}}},
      {"DataAuth token",
       "DataAuth",
       "/data",
       {{"token", withNul(s.reloadToken)}, {"sessionId", js(s.sessionId)}}},
      {"DataAuth session",
       "DataAuth",
       "/data",
       {{"token", js(s.reloadToken)}, {"sessionId", withNul(s.sessionId)}}},
  };
  for (const Case &t : cases) {
    WireClient c;
    ASSERT_TRUE(c.open(url(server, t.path), server.caPath())) << t.name;
    ASSERT_TRUE(c.waitForAction(QStringLiteral("OpenSuccess"))) << t.name;
    auto reply = c.request(QString::fromLatin1(t.action), t.body, QString());
    ASSERT_TRUE(reply) << t.name;
    EXPECT_EQ(reply->success, false) << t.name;
  }

  // Passwords: the right one with a tail is a wrong one, and a new one with
  // a NUL is not stored cut short.
  WireClient c;
  ASSERT_TRUE(c.open(url(server, "/ws"), server.caPath()));
  const QString phone = QStringLiteral("13700000009");
  ASSERT_TRUE(c.request(QStringLiteral("SendPhoneCode"), js(phone)));
  auto reg = c.request(QStringLiteral("Reg"),
                       boost::json::object{{"UserPhone", js(phone)},
                                           {"UserPass", withNul(QStringLiteral("secret12"))},
                                           {"UserCode", js(server.waitForCode("sms"))},
                                           {"InviteCode", ""},
                                           {"Platform", "windows"}});
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->success, false);
  auto login = servertest::demoLogin(server, c, withNul(server.demoPassword()));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->success, false);
}

TEST(SessionEnd, SigningOffEndsTheSessionAndItsDataChannel) {
  StandInProcess server;
  ASSERT_TRUE(server.start());
  for (const bool exitMessage : {true, false}) {
    const char *name = exitMessage ? "ClientExit" : "control connection closed";
    SignedInSession s;
    ASSERT_TRUE(s.open(server)) << name;
    if (exitMessage) {
      pq::NetSocketMessage exit;
      exit.doAction = QStringLiteral("ClientExit");
      exit.body = boost::json::string("");
      s.control.send(exit);
    } else {
      s.control.close();
    }
    EXPECT_TRUE(s.data.waitClosed(5000)) << name;

    WireClient data;
    ASSERT_TRUE(data.open(url(server, "/data"), server.caPath())) << name;
    ASSERT_TRUE(data.waitForAction(QStringLiteral("OpenSuccess"))) << name;
    auto auth = data.request(
        QStringLiteral("DataAuth"),
        boost::json::object{{"token", js(s.reloadToken)}, {"sessionId", js(s.sessionId)}});
    ASSERT_TRUE(auth) << name;
    EXPECT_EQ(auth->success, false) << name;
  }
}

TEST(DataChannels, OnlyTheNewestDataChannelOfASessionStaysOpenAndIsFed) {
  StandInProcess server({"--warmup-ms", "300"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));

  // A client that reconnects its data channel again and again with one token:
  // each new channel closes the one before it, normally.
  std::array<WireClient, 3> later;
  WireClient *previous = &s.data;
  for (WireClient &data : later) {
    ASSERT_TRUE(data.open(url(server, "/data"), server.caPath()));
    ASSERT_TRUE(data.waitForAction(QStringLiteral("OpenSuccess")));
    auto auth = data.request(
        QStringLiteral("DataAuth"),
        boost::json::object{{"token", js(s.reloadToken)}, {"sessionId", js(s.sessionId)}});
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->success, true);
    EXPECT_TRUE(previous->waitClosed(5000));
    EXPECT_EQ(previous->closeCode(), 1000);
    previous = &data;
  }
  WireClient &newest = later.back();
  ASSERT_TRUE(newest.isOpen());

  // The closed channels' ends have all been handled; the newest still gets
  // the stream, the strategy batch that only a data channel is sent included.
  std::optional<pq::NetSocketMessage> reply;
  pqtest::spinUntil(
      [&] {
        reply = s.control.request(QStringLiteral("FocusCode"), js(QString()),
                                  QStringLiteral("sh600519"));
        if (reply && reply->parsedBody().is_object()) return true;
        pqtest::spinUntil([] { return false; }, 100);
        return false;
      },
      30000);
  ASSERT_TRUE(reply && reply->parsedBody().is_object());
  QStringList actions;
  bool completed = false;
  while (auto m = newest.waitFor([](const auto &) { return true; }, 10000)) {
    completed = m->doAction == QLatin1String("SyncComplete");
    if (completed) break;
    actions << m->doAction;
  }
  EXPECT_TRUE(completed);
  EXPECT_TRUE(actions.contains(QStringLiteral("AllChanBars-0"))) << qPrintable(actions.join(' '));
  EXPECT_TRUE(actions.contains(QStringLiteral("ChanStrategySignalBatchV1")));
  EXPECT_TRUE(newest.isOpen());
}

}  // namespace
