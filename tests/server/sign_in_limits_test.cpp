// Limits on guessing and flooding at sign-in, against the real stand-in:
// SMS codes per phone and per connection, guesses across codes, and the
// lock after wrong passwords.
#include "demo_sign_in.h"
#include "support/stand_in_harness.h"

#include <gtest/gtest.h>

using pqtest::StandInProcess;
using pqtest::WireClient;
using servertest::demoLogin;

namespace {

boost::json::string js(const QString &s) {
  return boost::json::string(s.toStdString());
}

QUrl controlUrl(const StandInProcess &s) {
  return QUrl(s.url().toString() + QStringLiteral("/ws"));
}

boost::json::object regBody(const QString &phone, const QString &smsCode) {
  return {{"UserPhone", js(phone)},
          {"UserPass", "new-password-1"},
          {"UserCode", js(smsCode)},
          {"InviteCode", ""},
          {"Platform", "windows"}};
}

// One step of a scripted session: ask for a code, or register with the
// last code printed (right) or a wrong one; and whether it must be accepted.
struct Step {
  enum Kind { Send, Guess, Right } kind;
  int phone;  // index into the phone list
  bool accepted;
  const char *refusal = "";  // part of the refusal text
};

TEST(SmsLimits, CodesAndGuessesAreLimitedPerPhoneAndConnection) {
  const auto wrongFive = [](int phone) {
    return std::vector<Step>(5, Step{Step::Guess, phone, false, "短信验证码错误"});
  };
  struct Case {
    const char *name;
    QStringList options;
    std::vector<Step> steps;
  };
  std::vector<Case> cases;
  {
    // Five wrong tries delete the code, but not the time it was sent.
    Case c{"resend interval survives a deleted code", {}, {{Step::Send, 0, true}}};
    for (const Step &s : wrongFive(0)) c.steps.push_back(s);
    c.steps.push_back({Step::Send, 0, false, "发送过于频繁"});
    cases.push_back(c);
  }
  {
    Case c{"codes per phone per hour", {"--sms-resend-seconds", "0"}, {}};
    for (int i = 0; i < 5; ++i) c.steps.push_back({Step::Send, 0, true});
    c.steps.push_back({Step::Send, 0, false, "一小时后再试"});
    c.steps.push_back({Step::Send, 1, true});
    cases.push_back(c);
  }
  {
    // Ten wrong guesses over two codes end guessing for the phone, even the
    // right code of a third.
    Case c{"guesses per phone across codes", {"--sms-resend-seconds", "0"}, {}};
    for (int round = 0; round < 2; ++round) {
      c.steps.push_back({Step::Send, 0, true});
      for (const Step &s : wrongFive(0)) c.steps.push_back(s);
    }
    c.steps.push_back({Step::Send, 0, true});
    c.steps.push_back({Step::Right, 0, false, "错误次数过多"});
    c.steps.push_back({Step::Send, 1, true});
    c.steps.push_back({Step::Right, 1, true});
    cases.push_back(c);
  }
  {
    Case c{"codes per connection",
           {"--sms-resend-seconds", "0", "--limit", "sms-codes-per-connection=3"},
           {{Step::Send, 0, true},
            {Step::Send, 1, true},
            {Step::Send, 2, true},
            {Step::Send, 3, false, "一小时后再试"}}};
    cases.push_back(c);
  }

  const QStringList phones{"13700000001", "13700000002", "13700000003", "13700000004"};
  for (const Case &t : cases) {
    StandInProcess server(t.options);
    ASSERT_TRUE(server.start()) << t.name;
    WireClient c;
    ASSERT_TRUE(c.open(controlUrl(server), server.caPath())) << t.name;
    QString lastCode;
    for (size_t i = 0; i < t.steps.size(); ++i) {
      const Step &s = t.steps[i];
      const QString phone = phones[s.phone];
      std::optional<pq::NetSocketMessage> reply;
      if (s.kind == Step::Send) {
        reply = c.request(QStringLiteral("SendPhoneCode"), js(phone));
        if (reply && reply->success != false) lastCode = server.waitForCode(QStringLiteral("sms"));
      } else {
        const QString code = s.kind == Step::Right
                                 ? lastCode
                                 : QStringLiteral("%1").arg((lastCode.toInt() + 1) % 1000000, 6, 10,
                                                            QLatin1Char('0'));
        reply = c.request(QStringLiteral("Reg"), regBody(phone, code));
      }
      ASSERT_TRUE(reply) << t.name << " step " << i;
      EXPECT_EQ(reply->success != false, s.accepted)
          << t.name << " step " << i << ": " << qPrintable(reply->bodyString());
      if (!s.accepted) {
        EXPECT_TRUE(reply->bodyString().contains(QString::fromUtf8(s.refusal)))
            << t.name << " step " << i << ": " << qPrintable(reply->bodyString());
      }
    }
  }
}

TEST(PasswordLockout, FiveWrongPasswordsLockThePhoneForAWhile) {
  StandInProcess server({"--limit", "lockout-seconds=2"});
  ASSERT_TRUE(server.start());
  WireClient c;
  ASSERT_TRUE(c.open(controlUrl(server), server.caPath()));
  for (int i = 0; i < 5; ++i) {
    auto wrong = demoLogin(server, c, "wrong-password");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->bodyString(), "手机号或密码错误") << i;
  }
  auto locked = demoLogin(server, c, js(server.demoPassword()));
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->success, false);
  EXPECT_EQ(locked->bodyString(), "密码错误次数过多，请1分钟后再试");
  auto badPicture = demoLogin(server, c, js(server.demoPassword()), false);
  ASSERT_TRUE(badPicture);
  EXPECT_TRUE(badPicture->bodyString().contains(QStringLiteral("图形验证码错误")));

  // Once the lock has passed, the right password is accepted again.
  std::optional<pq::NetSocketMessage> later;
  pqtest::spinUntil(
      [&] {
        later = demoLogin(server, c, js(server.demoPassword()));
        return later && later->success == true;
      },
      6000);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->success, true) << qPrintable(later->bodyString());
}

}  // namespace
