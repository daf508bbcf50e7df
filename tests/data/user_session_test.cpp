// The session holder: restore at start, retry, re-sign-in, sign-in and
// sign-out, against a scriptable peer.
#include "socket_test_support.h"
#include "store_fixtures.h"
#include "support/test_peer.h"

#include "data/session/user_notifier.h"
#include "data/socket/socket_connection_notifier.h"

#include <QSignalSpy>

using pq::UserInfo;
using pq::UserNotifier;
using pq::UserSessionStatus;
using pq::UserState;
using pqtest::spinUntil;

namespace {

namespace bj = boost::json;

// An absent token reads as an empty string, so tests compare with QString() to say that nothing is
// stored.
QString storedToken() {
  return pq::StorageService::get<QString>(pq::StorageService::tokenKey).value_or(QString());
}
std::optional<UserInfo> storedUser() {
  const auto json = pq::StorageService::getJson(pq::StorageService::userInfoKey);
  return json ? std::optional(UserInfo::fromJson(*json)) : std::nullopt;
}

// The notifier keeps using the client it was built with, and the client talks to the peer. The
// members are declared in the order peer, client, user, so they are destroyed the other way round.
class UserSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.start());
    // The handler reads the reply members when a message arrives, not when it is installed. A test
    // can set them in its body, as long as it does so before the request goes out.
    peer.onMessage = [this](QWebSocket *s, const pq::NetSocketMessage &m) {
      if (m.doAction == QLatin1String("ReLogin")) {
        if (reLoginReply)
          peer.reply(s, m, *reLoginReply);
        else
          peer.reply(s, m, "token expired", false);
      } else if (m.doAction == QLatin1String("Login")) {
        peer.reply(s, m, loginReply, loginAccepted);
      }
    };
    makeClient();
  }
  // The user goes first because it refers to the client that is about to be replaced. Callers must
  // make a new user afterwards.
  void makeClient() {
    user.reset();
    // Waits are cut to 5 and 20 milliseconds so that connecting and signing in do not slow the
    // tests. Timings not set here keep their defaults.
    pq::SocketTimings t;
    t.requestSettle = std::chrono::milliseconds(5);
    t.accountSwitchPause = std::chrono::milliseconds(5);
    t.dataChannelDelay = std::chrono::milliseconds(5);
    t.signInFallback = std::chrono::milliseconds(20);
    client =
        std::make_unique<pq::SocketClient>(pq::SocketClientOptions{peer.url(), peer.caPath(), t});
  }
  void TearDown() override {
    user.reset();
    client.reset();
  }

  // Blocks until the write has finished, so a notifier created on the next line finds the value in
  // storage.
  static void store(const QString &key, const bj::object &value) {
    QCoro::waitFor(pq::StorageService::set(key, value));
  }
  static void store(const QString &key, const QString &value) {
    QCoro::waitFor(pq::StorageService::set(key, value));
  }
  // Creating the notifier starts the restore if a token is stored, so storage and the peer's
  // replies must be prepared first. The new object is built before the old one is released, so
  // loops reset user beforehand.
  UserNotifier &makeUser() {
    user = std::make_unique<UserNotifier>(*client);
    return *user;
  }
  // Returns true at once if no restore is running. Otherwise it runs the event loop for up to five
  // seconds and returns false if the status is still restoring.
  bool settled() {
    return spinUntil(
        [this] { return user->state().sessionStatus() != UserSessionStatus::restoring; }, 5000);
  }

  pqtest::LogCapture log;
  pqtest::SocketStorage storage;
  pqtest::TestPeer peer;
  std::optional<bj::value> reLoginReply;  // none: refused
  bj::value loginReply = bj::object{};
  bool loginAccepted = true;
  std::unique_ptr<pq::SocketClient> client;
  std::unique_ptr<UserNotifier> user;
};

// No token is set here. Tests that need one store it apart or add it with copyWith, which lets
// them tell where the final token came from.
UserInfo sampleUser() {
  UserInfo u;
  u.phone = QStringLiteral("13800000001");
  u.daysLeft = 30;
  u.level = QStringLiteral("basic");
  u.levelLabel = QStringLiteral("基础会员");
  u.expireAt = QStringLiteral("2027-01-01");
  u.personId = 42;
  u.account = QStringLiteral("老王");
  u.maxCodeCount = 10;
  u.codeCount = 3;
  u.vipLevel = 1;
  return u;
}

TEST_F(UserSessionTest, CreationRestoresFromWhatIsStored) {
  bj::object damaged = sampleUser().toJson();
  // Text where a number belongs makes the stored user unreadable. The case that uses it expects
  // the user to be dropped but the restore to go ahead, since the token is still good.
  damaged["daysLeft"] = "many";
  struct Case {
    const char *name;
    std::optional<bj::object> userInfo;
    QString token;
    UserSessionStatus status;
    bool hasUser;
    QString userToken;
  };
  const Case cases[] = {
      {"nothing", std::nullopt, {}, UserSessionStatus::unauthenticated, false, {}},
      {"token only", std::nullopt, "tok-1", UserSessionStatus::restoring, false, {}},
      {"user and token", sampleUser().toJson(), "tok-2", UserSessionStatus::restoring, true,
       "tok-2"},
      {"padded token", sampleUser().toJson(), "  tok-3 ", UserSessionStatus::restoring, true,
       "tok-3"},
      {"user without token",
       sampleUser().toJson(),
       {},
       UserSessionStatus::unauthenticated,
       true,
       {}},
      {"unreadable user", damaged, "tok-4", UserSessionStatus::restoring, false, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty store. Otherwise the token of "padded token" would still be
    // there for "user without token".
    pqtest::SocketStorage fresh;
    if (c.userInfo) store(pq::StorageService::userInfoKey, *c.userInfo);
    if (!c.token.isEmpty()) store(pq::StorageService::tokenKey, c.token);
    makeUser();
    // The event loop has not run since the notifier was created, so this is the state built from
    // storage alone, before the server can answer.
    EXPECT_EQ(user->state().sessionStatus(), c.status);
    ASSERT_EQ(user->state().userInfo().has_value(), c.hasUser);
    if (c.hasUser) {
      // "  tok-3 " comes back as "tok-3". Without a stored token the user is still shown, but with
      // an empty token and as unauthenticated.
      EXPECT_EQ(user->state().userInfo()->token, c.userToken);
      EXPECT_EQ(user->state().userInfo()->account, sampleUser().account);
    }
    user.reset();
  }
}

TEST_F(UserSessionTest, RestoreAttemptEndsAuthenticatedOrFailedKeepingTheSession) {
  struct Case {
    const char *name;
    std::optional<bj::value> reply;
    bool result;
    UserSessionStatus status;
  };
  const Case cases[] = {
      {"accepted", bj::parse(R"({"days":200,"count":20,"vip":3,"phone":"13900000002"})"), true,
       UserSessionStatus::authenticated},
      {"refused", std::nullopt, false, UserSessionStatus::restoreFailed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    pqtest::SocketStorage fresh;
    store(pq::StorageService::userInfoKey, sampleUser().toJson());
    store(pq::StorageService::tokenKey, QStringLiteral("tok-9"));
    // Has to be set before makeUser, because the notifier starts its attempt by itself.
    reLoginReply = c.reply;
    makeUser();
    ASSERT_TRUE(settled());
    EXPECT_EQ(user->state().sessionStatus(), c.status);
    // A failed attempt leaves everything for "重新连接"; an accepted one keeps the token.
    EXPECT_EQ(storedToken(), "tok-9");
    ASSERT_TRUE(user->state().userInfo());
    EXPECT_EQ(user->state().userInfo()->token, "tok-9");

    // Retrying gives the same outcome and says so.
    auto retried = pqtest::runTask(user->retrySessionRestore());
    // The retry reports the outcome as its result. For the refused case it returns false and the
    // status is restoreFailed again, so the user may try as often as they like.
    EXPECT_EQ(retried->value, c.result);
    EXPECT_EQ(user->state().sessionStatus(), c.status);
    // The next case needs a client that has not yet connected or signed in. This also drops the
    // current user.
    makeClient();
  }
}

TEST_F(UserSessionTest, RetryWithoutTokenOrAfterDisposalSendsNothing) {
  store(pq::StorageService::userInfoKey, sampleUser().toJson());
  makeUser();
  ASSERT_EQ(user->state().sessionStatus(), UserSessionStatus::unauthenticated);
  auto noToken = pqtest::runTask(user->retrySessionRestore());
  EXPECT_EQ(noToken->value, false);
  // A retry that cannot start leaves the status alone. It does not turn into restoreFailed, which
  // is for attempts the server refused.
  EXPECT_EQ(user->state().sessionStatus(), UserSessionStatus::unauthenticated);
  EXPECT_TRUE(user->state().userInfo());

  // With a token now stored, disposal is the one thing left that can stop the retry.
  store(pq::StorageService::tokenKey, QStringLiteral("tok"));
  user->dispose();
  auto disposed = pqtest::runTask(user->retrySessionRestore());
  EXPECT_EQ(disposed->value, false);
  EXPECT_EQ(user->state().sessionStatus(), UserSessionStatus::unauthenticated);
  // Neither retry got as far as opening a connection, which is stronger than seeing no message.
  EXPECT_EQ(peer.connectionCount(), 0);
}

TEST_F(UserSessionTest, DisposalDuringARestoreChangesNothing) {
  store(pq::StorageService::tokenKey, QStringLiteral("tok"));
  reLoginReply = bj::parse(R"({"days":5})");
  makeUser();
  // The spy is attached after creation, so it counts changes that come after the initial state.
  QSignalSpy changes(user.get(), &UserNotifier::stateChanged);
  user->dispose();
  // The client completes its sign-in although the notifier was disposed, so the reply does arrive.
  // The short spin afterwards gives a late handler the chance to do harm.
  ASSERT_TRUE(spinUntil([this] { return client->loggedIn(); }, 5000));
  pqtest::spinFor(50);
  EXPECT_EQ(changes.count(), 0);
  // The status stays at what it was when the notifier was disposed.
  EXPECT_EQ(user->state().sessionStatus(), UserSessionStatus::restoring);
}

TEST_F(UserSessionTest, ReSignInRebuildsTheUserFromTheReply) {
  const auto info = [](const char *json) {
    return pq::ReLoginInfo::fromJson(bj::parse(json).as_object());
  };
  struct Case {
    const char *name;
    bool signedIn;  // a current user exists
    pq::ReLoginInfo reply;
    UserInfo expected;
  };
  // Phone, expiry date, person id and account are missing from this reply and stay as they were.
  // The level is worked out anew: 400 days is above 365, so "ultimate". codeCount goes from 3 to
  // 0, as it is not carried over.
  UserInfo kept = sampleUser();
  kept.token = QStringLiteral("tok-u");
  kept.daysLeft = 400;
  kept.level = QStringLiteral("ultimate");
  kept.levelLabel = QStringLiteral("至尊会员");
  kept.maxCodeCount = 50;
  kept.codeCount = 0;
  kept.yaoqin = 2;
  kept.vipLevel = 4;
  // This reply has no yaoqin or vip, and both become 0 rather than keeping a former value. With 0
  // days left the level is "free".
  UserInfo replaced = kept;
  replaced.phone = QStringLiteral("13900000009");
  replaced.expireAt = QStringLiteral("2028-02-02");
  replaced.personId = 7;
  replaced.account = QStringLiteral("新名");
  replaced.daysLeft = 0;
  replaced.level = QStringLiteral("free");
  replaced.levelLabel = QStringLiteral("免费用户");
  replaced.maxCodeCount = 1;
  replaced.yaoqin = 0;
  replaced.vipLevel = 0;
  // There is no user to take a token from, so the stored "tok-s" is used. 91 days is the first
  // value that counts as "pro".
  UserInfo bare;
  bare.token = QStringLiteral("tok-s");
  bare.daysLeft = 91;
  bare.level = QStringLiteral("pro");
  bare.levelLabel = QStringLiteral("高级会员");
  const Case cases[] = {
      {"missing fields kept", true, info(R"({"days":400,"count":50,"yaoqin":2,"vip":4})"), kept},
      {"reply fields win", true,
       info(R"({"days":0,"count":1,"phone":"13900000009","closeDate":"2028-02-02",
                "personId":7,"account":"新名"})"),
       replaced},
      {"no current user: stored token", false, info(R"({"days":91})"), bare},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    pqtest::SocketStorage fresh;
    store(pq::StorageService::tokenKey, QStringLiteral("tok-s"));
    makeUser();
    // The automatic attempt must be over before restoreFromServer is called, or its refusal could
    // arrive later and overwrite the result.
    ASSERT_TRUE(settled());  // refused: restoreFailed, no user
    // The current user's token differs from the stored "tok-s", so the expected "tok-u" shows that
    // the user's own token wins.
    if (c.signedIn) user->setUser(sampleUser().copyWith(std::nullopt, QStringLiteral("tok-u")));
    user->restoreFromServer(c.reply);
    EXPECT_EQ(user->state().sessionStatus(), UserSessionStatus::authenticated);
    ASSERT_TRUE(user->state().userInfo());
    EXPECT_EQ(*user->state().userInfo(), c.expected);
    EXPECT_EQ(storedToken(), c.expected.token);
    // The token is put into the stored copy before comparing, so this line checks the remaining
    // fields. The token has its own check just above.
    EXPECT_EQ(storedUser()->copyWith(std::nullopt, c.expected.token), c.expected);
    user.reset();
  }
}

TEST_F(UserSessionTest, SignInBuildsAndPersistsTheUser) {
  loginReply = bj::parse(
      R"({"days":100,"count":8,"reloadtoken":"rt-1","closeDate":"2027-03-01",
          "personId":12,"account":"nick","yaoqin":3,"vip":2})");
  makeUser();
  // The notifier is passed as a parameter, not captured. A coroutine keeps its parameters, but a
  // capture would belong to the temporary lambda, which is gone once this statement ends.
  auto done = pqtest::runTask([](UserNotifier *u) -> QCoro::Task<bool> {
    co_await u->login(QStringLiteral("13800000001"), QStringLiteral("secret1"),
                      QStringLiteral("ab12"));
    co_return true;
  }(user.get()));
  ASSERT_EQ(done->error, QString());
  UserInfo expected;
  expected.phone = QStringLiteral("13800000001");  // the reply has none: the typed one
  expected.daysLeft = 100;
  expected.level = QStringLiteral("pro");
  expected.levelLabel = QStringLiteral("高级会员");
  expected.expireAt = QStringLiteral("2027-03-01");
  expected.token = QStringLiteral("rt-1");
  expected.maxCodeCount = 8;
  expected.personId = 12;
  expected.account = QStringLiteral("nick");
  expected.yaoqin = 3;
  expected.vipLevel = 2;
  // Compares the whole state, so fields the reply did not send, such as codeCount, must have their
  // default values. The token is the reply's reloadtoken, and 100 days gives "pro".
  EXPECT_EQ(user->state(), UserState(expected, UserSessionStatus::authenticated));
  EXPECT_EQ(storedToken(), "rt-1");
  EXPECT_EQ(storedUser()->account, "nick");
  EXPECT_EQ(user->state().inviteCode(), "0012");
}

TEST_F(UserSessionTest, RefusedSignInPassesTheServerTextAndChangesNothing) {
  loginReply = "验证码错误";
  loginAccepted = false;
  makeUser();
  auto done = pqtest::runTask([](UserNotifier *u) -> QCoro::Task<bool> {
    co_await u->login(QStringLiteral("13800000001"), QStringLiteral("secret1"),
                      QStringLiteral("ab12"));
    co_return true;
  }(user.get()));
  // The server's text must come through unchanged, with nothing added in front or behind.
  EXPECT_EQ(done->error, "验证码错误");
  EXPECT_EQ(user->state(), UserState());
  EXPECT_EQ(storedToken(), QString());
}

TEST_F(UserSessionTest, SignOutDisconnectsClearsTheStoreAndForgetsTheSession) {
  reLoginReply = bj::parse(R"({"days":3})");
  store(pq::StorageService::tokenKey, QStringLiteral("tok"));
  store(pq::StorageService::userInfoKey, sampleUser().toJson());
  store(QStringLiteral("last_phone"), QStringLiteral("13800000001"));
  // Watches the same client as the user, so the test can see what a screen bound to the connection
  // state would show after the sign-out.
  pq::SocketConnectionNotifier connection(*client);
  makeUser();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(user->state().isAuthenticated());
  ASSERT_EQ(connection.state(), (pq::SocketConnectionState{true, true}));
  // The store needs data before the sign-out. Without these bars, finding it empty later would
  // prove nothing.
  client->store().setActiveInstrument(QStringLiteral("sh600000"));
  client->store().handleChanPush(QStringLiteral("AllChanBars-0"),
                                 bj::array(pqtest::barsJson(pqtest::range(1, 3))),
                                 QStringLiteral("sh600000"));
  ASSERT_TRUE(client->store().getChanData(QStringLiteral("sh600000"), QStringLiteral("0")));

  // Whoever reacts to the sign-out finds the channel closed and the store empty.
  bool closedFirst = false;
  QObject::connect(
      user.get(), &UserNotifier::stateChanged, [&](const UserState &, const UserState &) {
        // Both conditions are read inside the signal, so they hold only if logout closes the
        // channel and empties the store before it changes the state.
        closedFirst = client->manuallyClosed() &&
                      !client->store().getChanData(QStringLiteral("sh600000"), QStringLiteral("0"));
      });
  user->logout();
  // No events have been processed since logout was called, so the signal must have been sent
  // during the call itself.
  EXPECT_TRUE(closedFirst);
  EXPECT_EQ(user->state(), UserState());
  // The channel's own close skips onDisconnected; the state screens watch
  // must still show nothing connected or signed in.
  EXPECT_FALSE(client->connected());
  EXPECT_FALSE(client->loggedIn());
  EXPECT_EQ(connection.state(), pq::SocketConnectionState{});
  // The exit message travels through the event loop, so the test waits up to three seconds for the
  // peer to receive it, although the channel already counts as closed.
  ASSERT_TRUE(spinUntil([this] { return !peer.receivedWithAction("ClientExit").empty(); }, 3000));
  EXPECT_EQ(storedToken(), QString());
  EXPECT_FALSE(pq::StorageService::getJson(pq::StorageService::userInfoKey));
  // Signing out removes the token and the user but not the whole storage. The last phone number
  // stays.
  EXPECT_EQ(pq::StorageService::get<QString>(QStringLiteral("last_phone")), "13800000001");
}

TEST_F(UserSessionTest, UpdateAccountRenamesTheSignedInUserOnly) {
  makeUser();
  // With nobody signed in the call does nothing. It must not create a user holding just a name, in
  // memory or in storage.
  user->updateAccount(QStringLiteral("无人"));
  EXPECT_EQ(user->state(), UserState());
  EXPECT_FALSE(pq::StorageService::getJson(pq::StorageService::userInfoKey));

  user->setUser(sampleUser());
  user->updateAccount(QStringLiteral("新昵称"));
  EXPECT_EQ(user->state().userInfo()->account, "新昵称");
  EXPECT_EQ(storedUser()->account, "新昵称");
  // setUser alone made the session authenticated, without any exchange with the server, and
  // renaming leaves that status in place.
  EXPECT_EQ(user->state().sessionStatus(), UserSessionStatus::authenticated);
}

TEST(UserSessionRules, InferLevelByDaysLeft) {
  // The values sit on both sides of each limit: 0 and 1, 90 and 91, 365 and 366. Negative days
  // count as expired and give "free".
  const struct {
    std::int64_t days;
    const char *level;
    const char *label;
  } cases[] = {{-5, "free", "免费用户"},     {0, "free", "免费用户"}, {1, "basic", "基础会员"},
               {90, "basic", "基础会员"},    {91, "pro", "高级会员"}, {365, "pro", "高级会员"},
               {366, "ultimate", "至尊会员"}};
  for (const auto &c : cases) {
    const auto got = UserNotifier::inferLevel(c.days);
    EXPECT_EQ(got.level, QString::fromUtf8(c.level)) << c.days;
    EXPECT_EQ(got.label, QString::fromUtf8(c.label)) << c.days;
  }
}

TEST(UserSessionRules, IsValidPhone) {
  // A valid number has exactly 11 digits. The full-width digits are refused although
  // QChar::isDigit would accept them, and the leading space shows that input is not trimmed, so
  // callers must do that themselves.
  const struct {
    const char *phone;
    bool valid;
  } cases[] = {{"13800000000", true},
               {"19912345678", true},
               {"12800000000", false},
               {"23800000000", false},
               {"1380000000", false},
               {"138000000000", false},
               {"1380000000a", false},
               {" 13800000000", false},
               {"１３８００００００００", false},
               {"", false}};
  for (const auto &c : cases)
    EXPECT_EQ(pq::isValidPhone(QString::fromUtf8(c.phone)), c.valid) << c.phone;
}

TEST(UserSessionRules, InviteCodeIsThePaddedPersonId) {
  // The id is padded with zeros to four digits, so 7 gives "0007". Longer ids are not cut: 123456
  // stays whole. Without a user or an id the code is empty.
  const struct {
    std::optional<UserInfo> user;
    std::optional<std::int64_t> personId;
    const char *code;
  } cases[] = {{std::nullopt, std::nullopt, ""},
               {UserInfo{}, std::nullopt, ""},
               {UserInfo{}, 7, "0007"},
               {UserInfo{}, 1234, "1234"},
               {UserInfo{}, 123456, "123456"}};
  for (const auto &c : cases) {
    std::optional<UserInfo> u = c.user;
    if (u) u->personId = c.personId;
    EXPECT_EQ(UserState(u, UserSessionStatus::authenticated).inviteCode(),
              QString::fromUtf8(c.code));
  }
  // copyWith can replace the user but never clear it.
  const UserState s(sampleUser(), UserSessionStatus::restoring);
  EXPECT_EQ(s.copyWith(UserSessionStatus::restoreFailed).userInfo(), sampleUser());
  // In copyWith, std::nullopt means "keep the current value". Removing the user takes a new
  // UserState.
  EXPECT_EQ(s.copyWith(std::nullopt, std::nullopt).userInfo(), sampleUser());
}

}  // namespace
