// Readers of the service reply records and the AI price-level normaliser.
#include "data/models/service_records.h"
#include "data/models/ai_price_level.h"
#include "data/models/message_records.h"
#include "wire/json_error.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace {

// Text that is not valid JSON, or not an object, throws Boost.JSON's own exception here and not
// JsonTypeError, so a mistyped input cannot pass as an expected read failure.
boost::json::object obj(const char *text) {
  return boost::json::parse(text).as_object();
}

// Boost.JSON writes keys in insertion order and without spaces, so the expected texts pin the key
// order of toJson as well as its values.
std::string out(const boost::json::object &o) {
  return boost::json::serialize(o);
}

// Each case: one reply object and the record it reads as (its toJson), or a
// type error.
struct ReadCase {
  const char *name;
  const char *input;
  const char *expected;  // nullptr: the read throws JsonTypeError
};

// Sends each input through fromJson and back through toJson, so Record needs both, and a key that
// toJson leaves out cannot be checked here.
template <typename Record>
void checkReads(const std::vector<ReadCase> &cases) {
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.expected) {
      EXPECT_THROW(Record::fromJson(obj(c.input)), pq::JsonTypeError);
      continue;
    }
    EXPECT_EQ(out(Record::fromJson(obj(c.input)).toJson()), c.expected);
  }
}

TEST(ServiceRecords, HotStockReadsFirstSpellingThenSecondAndDecodesNames) {
  checkReads<pq::HotStock>({
      {"lower case first", R"({"code":"sh600519","Code":"x","name":"茅台","count":3})",
       R"({"code":"sh600519","name":"茅台","count":3})"},
      {"null falls to upper", R"({"code":null,"Code":"qh:rb","Name":"\\u87ba\\u7eb9"})",
       R"({"code":"qh:rb","name":"螺纹","count":0})"},
      {"empty object", "{}", R"({"code":"","name":"","count":0})"},
      {"count as text", R"({"code":"a","count":"3"})", nullptr},
  });
}

TEST(ServiceRecords, StockSearchResultReadsUpperCaseFirstAndLowersMarket) {
  // The order of spellings is the reverse of HotStock: "Market":"SH" wins over "market":"sz" and
  // is then lowered to "sh".
  checkReads<pq::StockSearchResult>({
      {"upper first", R"({"Market":"SH","market":"sz","Code":"600519","code":"x","Name":"茅台"})",
       R"({"market":"sh","code":"600519","name":"茅台"})"},
      {"lower only", R"({"market":"SZ","code":"000001","name":"\\u5e73\\u5b89"})",
       R"({"market":"sz","code":"000001","name":"平安"})"},
      {"code as number", R"({"Code":600519})", nullptr},
  });
}

TEST(ServiceRecords, RankingDefaultsToAnonymousNameAndEmptyList) {
  checkReads<pq::RankingItem>({
      {"no name", R"({"inviteCount":4})", R"({"name":"匿名用户","inviteCount":4,"isMe":false})"},
      {"upper keys", R"({"Name":"王","InviteCount":2,"IsMe":true,"InviterId":5,"Phone":"138"})",
       R"({"name":"王","inviteCount":2,"isMe":true})"},
      {"isMe as number", R"({"isMe":1})", nullptr},
  });
  // An element such as {} still gives a complete row with defaults, while one element that is not
  // an object fails the whole result. The invite code does not appear in the output.
  checkReads<pq::RankingResult>({
      {"no list", R"({"MyInviteCount":3,"myInviteCode":"0042"})",
       R"({"myInviteCount":3,"ranking":[]})"},
      {"list", R"({"myInviteCount":1,"ranking":[{"name":"a","isMe":true},{}]})",
       R"({"myInviteCount":1,"ranking":[{"name":"a","inviteCount":0,"isMe":true},)"
       R"({"name":"匿名用户","inviteCount":0,"isMe":false}]})"},
      {"ranking not a list", R"({"ranking":{}})", nullptr},
      {"item not an object", R"({"ranking":[1]})", nullptr},
  });
}

TEST(ServiceRecords, FavoriteItemTakesTheFirstPresentKeyAndNeverFails) {
  // This QDateTime constructor takes local time, so the expected value holds only if the reader
  // also treats a time text without a zone as local.
  const qint64 added = QDateTime(QDate(2026, 3, 9), QTime(7, 5)).toMSecsSinceEpoch();
  const struct {
    const char *name;
    const char *input;
    QString code;
    QString nameText;
    qint64 addedAt;
    bool pinned;
  } cases[] = {
      {"upper keys",
       R"({"Code":"sh600519","Name":"茅台","SubscribedAt":"2026-03-09 07:05:00",)"
       R"("IsPinned":true})",
       "sh600519", "茅台", added, true},
      {"lower keys and subdate", R"({"code":600519,"name":null,"subdate":"2026-03-09T07:05:00"})",
       "600519", "", added, false},
      {"unparsable time", R"({"Code":"a","subscribedAt":"yesterday","isPinned":true})", "a", "", 0,
       true},
      {"pinned only when boolean", R"({"Code":"a","IsPinned":"true","isPinned":1})", "a", "", 0,
       false},
  };
  // These are compared field by field and no input may throw: the number 600519 becomes the text
  // "600519", a null name becomes empty, an unreadable time becomes 0, and a pinned flag that is
  // not a boolean counts as false.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = pq::FavoriteItem::fromJson(obj(c.input));
    EXPECT_EQ(f.code, c.code);
    EXPECT_EQ(f.name, c.nameText);
    EXPECT_EQ(f.addedAt, c.addedAt);
    EXPECT_EQ(f.isPinned, c.pinned);
  }
}

TEST(ServiceRecords, MarketBroadcastItemReadsBothSpellingsAndRejectsWrongTypes) {
  // Strictness differs by depth: the number 3 inside imageUrls is turned into the text "3", but
  // imageUrls that is not a list, or an id sent as text, throws.
  checkReads<pq::MarketBroadcastItem>({
      {"full",
       R"({"quotesId":7,"message":"\\u5927\\u76d8","imageUrls":["/a.png",3],)"
       R"("createTime":"2026-12-14 09:30","good":2,"hasLiked":true})",
       R"({"quotesId":7,"message":"大盘","imageUrls":["/a.png","3"],)"
       R"("createTime":"2026-12-14 09:30","good":2,"hasLiked":true})"},
      {"upper keys", R"({"QuotesId":8,"Message":"m","CreateTime":"t","Good":1})",
       R"({"quotesId":8,"message":"m","imageUrls":[],"createTime":"t","good":1,"hasLiked":false})"},
      {"imageUrls not a list", R"({"quotesId":1,"imageUrls":"/a.png"})", nullptr},
      {"id as text", R"({"quotesId":"1"})", nullptr},
  });
}

TEST(ServiceRecords, PriceLevelsNormaliseToFourKeys) {
  // The price always comes out as a double, which Boost.JSON prints with an exponent: 12.5 gives
  // 1.25E1, 10 gives 1E1, and the text "9" is not converted but gives 0E0. Numeric types map to
  // names, 3 to SellPoint and 4 to StopLoss, with 7 and -1 falling back to Support. The first
  // spelling that is not null decides, so type -1 beside Type 2 is Support, not the name for 2.
  // Other keys such as "extra" are dropped.
  const struct {
    const char *name;
    const char *input;
    const char *expected;
  } cases[] = {
      {"Type 3 is a sell point", R"({"Price":12.5,"Type":3,"Label":"L","Detail":"D"})",
       R"({"price":1.25E1,"type":"SellPoint","label":"L","detail":"D"})"},
      {"type 7 is support", R"({"price":10,"type":7})",
       R"({"price":1E1,"type":"Support","label":"","detail":""})"},
      {"boolean type is support", R"({"type":true})",
       R"({"price":0E0,"type":"Support","label":"","detail":""})"},
      {"text type stays", R"({"type":"BuyPoint","price":"9"})",
       R"({"price":0E0,"type":"BuyPoint","label":"","detail":""})"},
      {"negative and real types are support", R"({"type":-1,"Type":2})",
       R"({"price":0E0,"type":"Support","label":"","detail":""})"},
      {"null type falls to Type", R"({"type":null,"Type":4,"extra":1})",
       R"({"price":0E0,"type":"StopLoss","label":"","detail":""})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(out(pq::normalizePriceLevel(boost::json::parse(c.input))), c.expected);
  }
  EXPECT_THROW(pq::normalizePriceLevel(boost::json::value(3)), pq::JsonTypeError);
  EXPECT_TRUE(pq::normalizePriceLevels(boost::json::parse(R"({"a":1})")).empty());

  // The result is rewritten in place and the return value is the number of levels. A value that is
  // not a list becomes [] and counts 0, whereas null gives -1 and stays null, so a caller can tell
  // "no levels sent" from "none usable".
  auto result = obj(R"({"code":"sh600519","priceLevels":"none"})");
  EXPECT_EQ(pq::normalizeAIResultPriceLevels(result), 0);
  EXPECT_EQ(out(result), R"({"code":"sh600519","priceLevels":[]})");
  auto withoutLevels = obj(R"({"priceLevels":null})");
  EXPECT_EQ(pq::normalizeAIResultPriceLevels(withoutLevels), -1);
  EXPECT_TRUE(withoutLevels.at("priceLevels").is_null());
}

TEST(ServiceRecords, MessageReplyAdminFlagDateAndPictures) {
  // Only the number 1 makes an administrator here; the text "1" does not. The picture text is
  // split at commas, trimmed and stripped of blanks, so " /a.png , ,/b.png " gives two entries and
  // "," gives none. An unreadable date is left unset instead of failing the reply.
  const struct {
    const char *name;
    const char *input;
    bool admin;
    QStringList pictures;
    bool hasDate;
  } cases[] = {
      {"flag 1",
       R"({"flag":1,"imgs":" /a.png , ,/b.png ","replyDate":"2026-03-09T07:05:00"})",
       true,
       {"/a.png", "/b.png"},
       true},
      {"flag 0", R"({"flag":0,"replydate":"not a date"})", false, {}, false},
      {"no flag", R"({"content":"hi"})", false, {}, false},
      {"flag as text", R"({"flag":"1","imgs":","})", false, {}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = pq::MessageReply::fromJson(obj(c.input));
    EXPECT_EQ(r.isAdmin, c.admin);
    EXPECT_EQ(r.imgList(), c.pictures);
    EXPECT_EQ(r.replyDate.has_value(), c.hasDate);
  }
  const auto detail = pq::MessageDetail::fromJson(obj(R"({"replies":[{"content":"a"},{}]})"));
  ASSERT_EQ(detail.replies.size(), 2u);
  EXPECT_EQ(detail.replies[0].content, "a");
  EXPECT_THROW(pq::MessageDetail::fromJson(obj(R"({"replies":[3]})")), pq::JsonTypeError);
  EXPECT_THROW(pq::MessageSummary::fromJson(obj(R"({"questionsId":1,"replyCount":"2"})")),
               pq::JsonTypeError);
  EXPECT_EQ(pq::MessageSummary::fromJson(obj(R"({"questionsid":5})")).questionsId, 5);
}

TEST(ServiceRecords, VideoInfoReadsAlternativeKeys) {
  // Three fields have two source keys each: title or name, img or cover, videoid or videoId.
  // Whichever arrives, toJson writes title, cover and videoId.
  checkReads<pq::VideoInfo>({
      {"first keys", R"({"vid":1,"title":"t","img":"/c.png","videoid":"v1","cs":9,"good":2})",
       R"({"vid":1,"title":"t","cover":"/c.png","videoId":"v1","cs":9,"good":2})"},
      {"second keys", R"({"vid":2,"name":"n","cover":"/d.png","videoId":"v2"})",
       R"({"vid":2,"title":"n","cover":"/d.png","videoId":"v2","cs":0,"good":0})"},
      {"vid as text", R"({"vid":"1"})", nullptr},
  });
}

}  // namespace
