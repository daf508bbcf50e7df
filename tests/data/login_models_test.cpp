// Sign-in records and the subscription snapshot readers.
#include "data/models/login.h"
#include "data/socket/subscription_snapshot.h"
#include "wire/json_error.h"
#include "wire/models/json_read.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace {

// The text must hold an object at its root; an array or a plain value does not get through
// as_object.
boost::json::object parse(const char *text) {
  return boost::json::parse(text).as_object();
}

TEST(UserInfoRecord, WritesItsKeysInOrderAndReadsThemBack) {
  pq::UserInfo u;
  u.phone = QStringLiteral("13800000000");
  u.level = QStringLiteral("pro");
  u.daysLeft = 30;
  u.token = QStringLiteral("rt");
  u.personId = 42;
  u.vipLevel = 2;
  // Compares the exact text, so key order counts. Fields that were not set are written too, with
  // their default or, for the optional ones, as null.
  EXPECT_EQ(pq::json::valueToText(u.toJson()),
            R"({"phone":"13800000000","level":"pro","levelLabel":"免费用户","daysLeft":30,)"
            R"("expireAt":null,"token":"rt","codeCount":0,"maxCodeCount":0,"personId":42,)"
            R"("account":null,"yaoqin":0,"vipLevel":2})");
  // The nulls written for unset optionals must read back as unset, or the two records would
  // differ.
  EXPECT_EQ(pq::UserInfo::fromJson(u.toJson()), u);
  EXPECT_EQ(pq::UserInfo::fromJson({}), pq::UserInfo{});
}

TEST(UserInfoRecord, RejectsPresentKeysOfTheWrongType) {
  // Nothing is converted: "42" is not taken for a number and 1.5 is not cut to 1. The snapshot
  // readers below are lenient instead.
  for (const char *text : {R"({"phone":5})", R"({"daysLeft":"3"})", R"({"daysLeft":1.5})",
                           R"({"personId":"42"})", R"({"expireAt":false})", R"({"yaoqin":[]})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(pq::UserInfo::fromJson(parse(text)), pq::JsonTypeError);
  }
  // Null counts as missing.
  const auto u = pq::UserInfo::fromJson(parse(R"({"level":null,"personId":null})"));
  // A null falls back to the default of the field, which is "free" for the level and no value for
  // the id.
  EXPECT_EQ(u.level, "free");
  EXPECT_FALSE(u.personId);
}

TEST(UserInfoRecord, InviteCodeAndCopy) {
  // The code is the id padded with zeros to four digits. A longer id is kept whole, and without an
  // id the code is empty.
  const struct {
    std::optional<std::int64_t> personId;
    const char *invite;
  } cases[] = {{7, "0007"}, {42, "0042"}, {12345, "12345"}, {std::nullopt, ""}};
  for (const auto &c : cases) {
    pq::UserInfo u;
    u.personId = c.personId;
    EXPECT_EQ(u.inviteCode(), QString::fromUtf8(c.invite));
  }
  pq::UserInfo u;
  u.account = QStringLiteral("old");
  u.token = QStringLiteral("t1");
  // An argument left out keeps the old value, so a call without arguments gives an equal record.
  const auto same = u.copyWith();
  EXPECT_EQ(same, u);
  const auto changed = u.copyWith(QStringLiteral("new"), QStringLiteral("t2"));
  EXPECT_EQ(changed.account, "new");
  EXPECT_EQ(changed.token, "t2");
}

TEST(LoginReplyRecords, DefaultsForMissingKeys) {
  const auto full = pq::LoginResponseBody::fromJson(
      parse(R"({"days":3,"count":20,"reloadtoken":"rt","closeDate":"2026-01-01","phone":"138",)"
            R"("personId":9,"account":"a","yaoqin":1,"vip":2})"));
  EXPECT_EQ(full.days, 3);
  EXPECT_EQ(full.count, 20);
  EXPECT_EQ(full.reloadtoken, "rt");
  EXPECT_EQ(full.closeDate, "2026-01-01");
  EXPECT_EQ(full.personId, 9);
  EXPECT_EQ(full.yaoqin, 1);
  EXPECT_EQ(full.vip, 2);
  const auto empty = pq::LoginResponseBody::fromJson({});
  EXPECT_EQ(empty.days, 0);
  EXPECT_EQ(empty.reloadtoken, "");
  // The optional fields stay unset, so a missing id can be told from an id of 0, while days falls
  // back to 0.
  EXPECT_FALSE(empty.closeDate);
  EXPECT_FALSE(empty.personId);
  const auto relogin = pq::ReLoginInfo::fromJson(parse(R"({"days":5,"account":null,"vip":1})"));
  EXPECT_EQ(relogin.days, 5);
  EXPECT_FALSE(relogin.account);
  EXPECT_EQ(relogin.vip, 1);
}

TEST(SubscriptionSnapshot, KeepsOnlyUsableEntries) {
  const auto body =
      parse(R"({"stockNames":{"SH600000":"浦发","sz000001":"","":"空","BJ1":7},)"
            R"("subscriptionTimes":{"SH600000":1700000000,"A":0,"B":-5,"C":"abc","":9,)"
            R"("D":"1234","E":12.9,"F":" 77 ","G":null}})");
  // Codes are put in lower case and a number is taken as text, so BJ1 with 7 becomes bj1 with "7".
  // An entry with an empty code or an empty name is dropped.
  EXPECT_EQ(pq::parseStockNames(body),
            (QHash<QString, QString>{{"sh600000", "浦发"}, {"bj1", "7"}}));
  // Only times above zero stay. Numeric text is accepted even with blanks around it (" 77 " gives
  // 77) and fractions are cut (12.9 gives 12); 0, -5, "abc", null and the empty code are dropped.
  EXPECT_EQ(pq::parseSubscriptionTimes(body),
            (QHash<QString, qint64>{{"sh600000", 1700000000}, {"d", 1234}, {"e", 12}, {"f", 77}}));
  // A section of the wrong type counts as empty and does not throw.
  const auto none = parse(R"({"stockNames":[1],"subscriptionTimes":"x"})");
  EXPECT_TRUE(pq::parseStockNames(none).isEmpty());
  EXPECT_TRUE(pq::parseSubscriptionTimes(none).isEmpty());
}

TEST(SubscriptionSnapshot, CountsTheListedCodes) {
  // Empty and blank pieces do not count: the last row splits into four pieces, of which two are
  // codes.
  const struct {
    const char *codes;
    int count;
  } cases[] = {{"", 0}, {"sh600000", 1}, {"sh600000,sz000001", 2}, {"sh600000,,sz000001, ", 2}};
  for (const auto &c : cases) {
    pq::ServerSubscriptionSnapshot s;
    s.serverCodes = QString::fromUtf8(c.codes);
    EXPECT_EQ(s.codeCount(), c.count) << c.codes;
  }
}

}  // namespace
