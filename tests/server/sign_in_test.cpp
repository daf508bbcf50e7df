// Sign-in, registration, one-device rule and data-channel authentication,
// against the real stand-in binary over TLS.
#include "support/stand_in_harness.h"

#include <QImage>

#include <gtest/gtest.h>

using pqtest::StandInProcess;
using pqtest::WireClient;

namespace {

// Drives a running server through its control path /ws and its data path /data, and checks which
// mix of picture code, SMS code, password, token and session id is let in. The usual path is
// control() to connect, login() to fetch a picture code and sign in, then the token and session id
// from the reply for ReLogin or DataAuth. The SignInTest cases share one server process, so
// accounts, passwords and send times left by one case are seen by the next. The tests that change
// the demo password or stop the server therefore start their own.
const QString kDemoPhone = QStringLiteral("13800000000");

boost::json::string js(const QString &s) {
  return boost::json::string(s.toStdString());
}

QString bodyText(const pq::NetSocketMessage &m) {
  return m.bodyString();
}

boost::json::object loginBody(const QString &phone, const QString &password, const QString &code) {
  return {{"UserPhone", js(phone)},
          {"UserPass", js(password)},
          {"ImageCode", js(code)},
          {"ClientType", "app"},
          {"Platform", "windows"}};
}

// GoogleTest builds a new fixture object for each test, so what must outlive a test, the server,
// is held in a static member.
class SignInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    _server = new StandInProcess();
    // A failed start is reported with the server's own error output; ASSERT only leaves this
    // function, so _server stays set for the teardown to delete.
    ASSERT_TRUE(_server->start()) << qPrintable(_server->stderrText());
  }
  static void TearDownTestSuite() {
    delete _server;
    // Cleared so that a repeated run of the suite does not begin with a dangling pointer.
    _server = nullptr;
  }

  // Opens a control connection and consumes its two opening pushes.
  std::unique_ptr<WireClient> control() {
    auto c = std::make_unique<WireClient>();
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
    // failure the client is still returned, and the caller's own checks fail next.
    EXPECT_TRUE(c->open(controlUrl(), _server->caPath()));
    EXPECT_TRUE(c->waitForAction(QStringLiteral("OpenSuccess")));
    EXPECT_TRUE(c->waitForAction(QStringLiteral("GetVersion")));
    return c;
  }
  static QUrl controlUrl() { return QUrl(_server->url().toString() + QStringLiteral("/ws")); }
  static QUrl dataUrl() { return QUrl(_server->url().toString() + QStringLiteral("/data")); }

  // Fetches an image code on `c` and signs in; returns the reply.
  std::optional<pq::NetSocketMessage> login(WireClient &c, const QString &phone,
                                            const QString &password) {
    // The picture has to be asked for first: the code read below belongs to it, and Login is
    // refused without a matching one.
    auto image = c.request(QStringLiteral("GetImageCode"), js(QString()));
    if (!image) return std::nullopt;
    // The reply carries just the picture, so its text is taken from the server process instead.
    const QString code = _server->waitForCode(QStringLiteral("image"));
    return c.request(QStringLiteral("Login"), loginBody(phone, password, code), QString());
  }

  static StandInProcess *_server;
};

StandInProcess *SignInTest::_server = nullptr;

TEST_F(SignInTest, ControlConnectionOpensWithOpenSuccessThenVersion) {
  WireClient c;
  ASSERT_TRUE(c.open(controlUrl(), _server->caPath()));
  // Accepts any message, so this is truly the first one sent. control() cannot be used in this
  // test, as it would already have consumed both pushes.
  auto first = c.waitFor([](const auto &) { return true; });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->doAction, "OpenSuccess");
  auto version = c.waitForAction(QStringLiteral("GetVersion"));
  ASSERT_TRUE(version);
  const auto body = version->parsedBody();
  ASSERT_TRUE(body.is_object());
  EXPECT_EQ(body.at("appVersion"), "2.5.1");
  EXPECT_FALSE(body.at("requireInviteCode").as_bool());
}

TEST_F(SignInTest, ImageCodeIsAPngAndSignsInOnce) {
  auto c = control();
  auto image = c->request(QStringLiteral("GetImageCode"), js(QString()));
  ASSERT_TRUE(image);
  EXPECT_NE(image->success, false);
  // The body is the picture in base64. Naming the format below makes a picture of another kind
  // fail to load.
  const QByteArray png = QByteArray::fromBase64(bodyText(*image).toLatin1());
  EXPECT_FALSE(QImage::fromData(png, "PNG").isNull());
  const QString code = _server->waitForCode(QStringLiteral("image"));
  ASSERT_EQ(code.size(), 4);

  // Sent in lower case to show that the case of the letters does not matter.
  auto reply =
      c->request(QStringLiteral("Login"),
                 loginBody(kDemoPhone, _server->demoPassword(), code.toLower()), QString());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->success, true) << qPrintable(bodyText(*reply));
  const auto body = reply->parsedBody().as_object();
  // If each character carries 6 bits, as in base64, 22 of them hold 132 bits, while 21 would hold
  // 126 and fall short.
  EXPECT_GE(body.at("reloadtoken").as_string().size(), 22u);  // >= 128 random bits
  EXPECT_FALSE(body.at("sessionId").as_string().empty());
  EXPECT_GT(body.at("days").as_int64(), 300);
  EXPECT_EQ(body.at("phone"), "13800000000");
  EXPECT_TRUE(body.at("personId").is_int64());

  // The same picture cannot be used twice.
  auto again = c->request(QStringLiteral("Login"),
                          loginBody(kDemoPhone, _server->demoPassword(), code), QString());
  ASSERT_TRUE(again);
  // Phone and password are the ones just accepted, so the used code is what gets this refused.
  EXPECT_EQ(again->success, false);
}

TEST_F(SignInTest, RefusedSignInsSayWhyInChinese) {
  // A wrong password and an unknown phone expect the same text, so the answer does not tell
  // whether a number has an account. The unknown number must not be registered by any other test
  // on the shared server.
  const struct {
    const char *name;
    QString phone, password;
    bool rightImageCode;
    const char *text;
  } cases[] = {
      {"wrong password", kDemoPhone, QStringLiteral("not-the-password"), true, "手机号或密码错误"},
      {"unknown phone", QStringLiteral("13900000999"), QStringLiteral("whatever1"), true,
       "手机号或密码错误"},
      {"wrong image code", kDemoPhone, _server->demoPassword(), false, "图形验证码错误"},
  };
  for (const auto &t : cases) {
    // Each case has its own connection and its own picture, so a code used up or missed in one
    // case does not decide the next.
    auto c = control();
    ASSERT_TRUE(c->request(QStringLiteral("GetImageCode"), js(QString())));
    const QString code = _server->waitForCode(QStringLiteral("image"));
    auto reply =
        c->request(QStringLiteral("Login"),
                   loginBody(t.phone, t.password, t.rightImageCode ? code : "ZZZZ"), QString());
    ASSERT_TRUE(reply) << t.name;
    EXPECT_EQ(reply->success, false) << t.name;
    // Only part of the text is compared, so the server may add to the message.
    EXPECT_TRUE(bodyText(*reply).contains(QString::fromUtf8(t.text)))
        << t.name << ": " << qPrintable(bodyText(*reply));
  }
}

TEST_F(SignInTest, RegistrationNeedsTheSmsCodeAndIsRateLimited) {
  auto c = control();
  // This number is used by no other test of the fixture; a code sent or an account made earlier on
  // the shared server would change the results below.
  const QString phone = QStringLiteral("13712345678");
  auto sent = c->request(QStringLiteral("SendPhoneCode"), js(phone));
  ASSERT_TRUE(sent);
  EXPECT_NE(sent->success, false);
  const QString sms = _server->waitForCode(QStringLiteral("sms"));
  ASSERT_EQ(sms.size(), 6);

  // Sent straight after the first, with the server's default resend interval. The refusal must
  // leave the first code usable, because the registration below still relies on it.
  auto tooSoon = c->request(QStringLiteral("SendPhoneCode"), js(phone));
  ASSERT_TRUE(tooSoon);
  EXPECT_EQ(tooSoon->success, false);

  auto regBody = [&](const QString &password, const QString &code) {
    return boost::json::object{{"UserPhone", js(phone)},
                               {"UserPass", js(password)},
                               {"UserCode", js(code)},
                               {"InviteCode", ""},
                               {"Platform", "windows"}};
  };
  // One wrong guess is refused but does not use up the code: the same request with the right code
  // succeeds next.
  auto wrong = c->request(QStringLiteral("Reg"), regBody(QStringLiteral("secret12"), "000000"));
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->success, false);

  auto reg = c->request(QStringLiteral("Reg"), regBody(QStringLiteral("secret12"), sms));
  ASSERT_TRUE(reg);
  EXPECT_NE(reg->success, false) << qPrintable(bodyText(*reg));
  EXPECT_EQ(bodyText(*reg), "注册成功");

  // The temporary client returned by control() lives until the end of this statement, so the
  // connection stays open for the whole sign-in and closes after it.
  auto signedIn = login(*control(), phone, QStringLiteral("secret12"));
  ASSERT_TRUE(signedIn);
  EXPECT_EQ(signedIn->success, true);
}

TEST_F(SignInTest, ReLoginAndTheOneDeviceRule) {
  auto first = control();
  auto reply = login(*first, kDemoPhone, _server->demoPassword());
  ASSERT_TRUE(reply && reply->success == true);
  // Copied into a string of its own, so that it can be sent twice below without depending on the
  // parsed reply.
  const std::string token(reply->parsedBody().as_object().at("reloadtoken").as_string());

  // Same device after a reconnection: the token restores the session.
  auto relogged = first->request(
      QStringLiteral("ReLogin"),
      boost::json::object{
          {"token", boost::json::string(token)}, {"ClientType", "app"}, {"Platform", "windows"}},
      QString());
  ASSERT_TRUE(relogged);
  // This success gives the later refusal its meaning: the same token, sent over the same
  // connection, works until the second device signs in.
  EXPECT_EQ(relogged->success, true);

  // A second device signs in: the first is told, and its token is dead.
  auto second = control();
  ASSERT_TRUE(login(*second, kDemoPhone, _server->demoPassword()));
  // The first connection is told but can still send, which is why the dead token can be tried on
  // it.
  EXPECT_TRUE(first->waitForAction(QStringLiteral("TwoLogin")));
  auto stale = first->request(
      QStringLiteral("ReLogin"),
      boost::json::object{
          {"token", boost::json::string(token)}, {"ClientType", "app"}, {"Platform", "windows"}},
      QString());
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->success, false);
}

TEST_F(SignInTest, DataAuthNeedsTheTokenAndTheCurrentSession) {
  auto c = control();
  auto reply = login(*c, kDemoPhone, _server->demoPassword());
  ASSERT_TRUE(reply && reply->success == true);
  const auto body = reply->parsedBody().as_object();
  const auto token = body.at("reloadtoken");
  const auto session = body.at("sessionId");

  // Each refused row differs from the accepted one in a single field: a wrong token, a session
  // left out, or a session id that is not the current one. The good pair goes first, so the
  // refusals come while its session is known to work.
  const struct {
    const char *name;
    boost::json::object auth;
    bool accepted;
  } cases[] = {
      {"token and session", {{"token", token}, {"sessionId", session}}, true},
      {"bad token", {{"token", "nope"}, {"sessionId", session}}, false},
      {"no session", {{"token", token}}, false},
      {"old session", {{"token", token}, {"sessionId", "0123"}}, false},
  };
  for (const auto &t : cases) {
    // A new data connection for each row, so that an earlier success or refusal on a channel
    // cannot affect the next answer.
    WireClient data;
    ASSERT_TRUE(data.open(dataUrl(), _server->caPath()));
    ASSERT_TRUE(data.waitForAction(QStringLiteral("OpenSuccess"))) << t.name;
    auto r = data.request(QStringLiteral("DataAuth"), t.auth);
    ASSERT_TRUE(r) << t.name;
    EXPECT_EQ(r->success, t.accepted) << t.name;
  }
}

TEST_F(SignInTest, MalformedFramesAndUnknownRequestsLeaveTheServerServing) {
  WireClient c;
  ASSERT_TRUE(c.open(controlUrl(), _server->caPath()));
  // Two kinds of bad frame: bytes that are not JSON at all, then valid JSON that is an array
  // rather than a message object.
  c.sendRaw(QByteArray("\x01\x02 not json, not deflate"));
  c.sendRaw(QByteArray("[1,2,3]"));
  // Sent on the same connection, so any answer at all shows that the bad frames did not close it.
  auto unknown = c.request(QStringLiteral("NoSuchThing"), js(QString()));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->success, false);
  // Nobody has signed in on this connection, so the heartbeat has to be answered without an
  // account.
  auto heart = c.request(QStringLiteral("Heart"), js(QString()));
  ASSERT_TRUE(heart);
  EXPECT_NE(heart->success, false);
}

TEST(StandInAccounts, PasswordResetReplacesThePasswordAndEndsTheOldToken) {
  // Uses a server of its own because the demo account's password changes, which would break the
  // shared fixture's sign-ins.
  StandInProcess server({"--sms-resend-seconds", "0"});
  ASSERT_TRUE(server.start());
  pqtest::SignedInSession s;
  ASSERT_TRUE(s.open(server));
  const QString phone = QStringLiteral("13800000000");
  auto sent = s.control.request(QStringLiteral("SendPhoneCode"), js(phone));
  ASSERT_TRUE(sent && sent->success != false);
  // Reg is the same request that creates an account; for a phone that already has one, it sets a
  // new password.
  auto reset = s.control.request(
      QStringLiteral("Reg"),
      boost::json::object{{"UserPhone", js(phone)},
                          {"UserPass", "brand-new-9"},
                          {"UserCode", js(server.waitForCode(QStringLiteral("sms")))},
                          {"InviteCode", ""},
                          {"Platform", "windows"}});
  ASSERT_TRUE(reset);
  EXPECT_NE(reset->success, false) << qPrintable(bodyText(*reset));

  // A fresh connection, so the old token is judged by itself and not by the session already open
  // on s.
  WireClient c;
  ASSERT_TRUE(c.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath()));
  auto stale =
      c.request(QStringLiteral("ReLogin"),
                boost::json::object{
                    {"token", js(s.reloadToken)}, {"ClientType", "app"}, {"Platform", "windows"}},
                QString());
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->success, false);
  // The old password is tried first and must fail, then the new one must pass. Each round asks for
  // a new picture, since a code signs in only once.
  for (const auto &[password, accepted] :
       {std::pair{server.demoPassword(), false}, std::pair{QStringLiteral("brand-new-9"), true}}) {
    ASSERT_TRUE(c.request(QStringLiteral("GetImageCode"), js(QString())));
    auto login = c.request(QStringLiteral("Login"),
                           loginBody(phone, password, server.waitForCode(QStringLiteral("image"))),
                           QString());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->success, accepted) << qPrintable(password);
  }
}

TEST(StandInLifecycle, UntrustedClientsAndUnknownPathsAreRefusedAndSigtermExitsCleanly) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  // An exact comparison: the owner may read and write, and any extra bit for group or others
  // fails. Qt reports the current user's rights apart from the owner's, hence both pairs of flags.
  EXPECT_TRUE(QFile::permissions(server.dataDir() + QStringLiteral("/tls/ca.key")) ==
              (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));

  WireClient untrusted;  // no CA: the handshake must fail
  EXPECT_FALSE(
      untrusted.open(QUrl(server.url().toString() + QStringLiteral("/ws")), QString(), 5000));

  WireClient wrongPath;
  // Either form of refusal passes: the connection does not open, or it opens and the server then
  // closes it.
  if (wrongPath.open(QUrl(server.url().toString() + QStringLiteral("/other")), server.caPath())) {
    EXPECT_TRUE(wrongPath.waitClosed());
  }

  WireClient c;
  ASSERT_TRUE(c.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath()));
  // Stopped while c is still connected, so that both the exit code and the way an open client is
  // closed can be checked.
  EXPECT_EQ(server.stop(), 0);
  EXPECT_TRUE(c.waitClosed());
  // 1001 is the WebSocket close code for an endpoint that is going away.
  EXPECT_EQ(c.closeCode(), 1001);
}

}  // namespace
