// The home screen's membership and display rules, and the broadcast id read
// from a push.
#include "ui/home/home_rules.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace {

namespace home = pq::home;

pq::UserInfo user(std::int64_t daysLeft, std::int64_t vip = 0, std::int64_t maxCodes = 20) {
  pq::UserInfo u;
  u.daysLeft = daysLeft;
  u.vipLevel = vip;
  u.maxCodeCount = maxCodes;
  u.personId = 42;
  return u;
}

TEST(HomeRules, AccountSummaryExpiryAndGold) {
  struct Case {
    std::optional<pq::UserInfo> user;
    const char *summary;
    bool expired;
    bool gold;
  };
  const Case cases[] = {
      {user(8, 0), "普通用户 · 可收藏20只 · 剩余8天到期", false, false},
      {user(7, 1), "VIP1 · 可收藏20只 · 剩余7天到期", false, true},
      {user(1, 2, 50), "VIP2 · 可收藏50只 · 剩余1天到期", false, true},
      {user(0, 3), "VIP3 · 可收藏20只 · 已到期", true, false},
      {user(-3, 0), "普通用户 · 可收藏20只 · 已到期", true, false},
      // No user counts as active.
      {std::nullopt, "普通用户 · 可收藏0只 · 剩余0天到期", false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(home::accountSummary(c.user), QString::fromUtf8(c.summary));
    EXPECT_EQ(home::isExpired(c.user), c.expired) << c.summary;
    EXPECT_EQ(home::summaryInGold(c.user), c.gold) << c.summary;
  }
}

TEST(HomeRules, NameAndMaskedPhone) {
  pq::UserInfo u = user(30);
  EXPECT_EQ(home::displayName(u), QStringLiteral("用户42"));
  u.account = QString();
  EXPECT_EQ(home::displayName(u), QStringLiteral("用户42"));
  u.account = QStringLiteral("老张");
  EXPECT_EQ(home::displayName(u), QStringLiteral("老张"));

  EXPECT_EQ(home::maskPhone(QStringLiteral("13812345678")), QStringLiteral("138****5678"));
  EXPECT_EQ(home::maskPhone(QStringLiteral("1381234")), QStringLiteral("138****"));
  EXPECT_EQ(home::maskPhone(QStringLiteral("138123")), QStringLiteral("138123"));
}

TEST(HomeRules, RemovalWaitsFiveDaysBelowVip3) {
  constexpr std::int64_t day = home::kDayMs;
  const std::int64_t now = 1'800'000'000'000;
  struct Case {
    std::int64_t vip;
    std::int64_t heldMs;
    std::optional<std::int64_t> wait;
  };
  const Case cases[] = {
      {2, std::int64_t(4.2 * day), 1},  // 0.8 day left: one more day
      {2, day / 2, 5},
      {0, 5 * day - 1, 1},
      {1, 5 * day, std::nullopt},
      {3, std::int64_t(4.2 * day), std::nullopt},
      {2, now, std::nullopt},  // added time unknown (0)
  };
  for (const auto &c : cases)
    EXPECT_EQ(home::removalWaitDays(c.vip, now - c.heldMs, now), c.wait)
        << "vip " << c.vip << " held " << c.heldMs;
}

TEST(HomeRules, AddQuestionAndFullFavourites) {
  EXPECT_EQ(home::addConfirmationText(2), QStringLiteral("收藏后需等待5天才能取消，确定添加吗？"));
  EXPECT_EQ(home::addConfirmationText(3), QStringLiteral("确定收藏该股票吗？"));
  for (const char *text : {"已达收藏上限", "您最多可以收藏20只", "普通用户只能添加10只"})
    EXPECT_TRUE(home::isFavoritesLimitError(QString::fromUtf8(text))) << text;
  EXPECT_FALSE(home::isFavoritesLimitError(QStringLiteral("订阅失败：未知代码")));
}

TEST(HomeRules, BroadcastIdOfAPushBody) {
  struct Case {
    boost::json::value body;
    std::int64_t id;
  };
  const Case cases[] = {
      {boost::json::parse(R"({"quotesId":12})"), 12},
      {boost::json::parse(R"({"QuotesID":"13"})"), 13},
      {boost::json::parse(R"({"id":14.9})"), 14},
      // A text that is not an integer gives way to the next key.
      {boost::json::parse(R"({"quotesId":"x","Id":15})"), 15},
      {boost::json::string(R"({"quotesId":16})"), 16},  // JSON text
      {boost::json::string("17"), 17},
      {boost::json::value(18), 18},
      {boost::json::string("abc"), 0},
      {boost::json::parse(R"({"other":19})"), 0},
      {boost::json::parse("[20]"), 0},
      {boost::json::value(), 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(home::extractMarketBroadcastId(c.body), c.id) << boost::json::serialize(c.body);
}

}  // namespace
