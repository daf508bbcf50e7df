#include "data/models/service_records.h"

#include "data/models/json_either.h"
#include "wire/json_error.h"
#include "wire/version.h"

namespace pq {
namespace {

using json::either;
using json::toJsonString;

// The first of `keys` that holds a value, or nullptr.
const boost::json::value *firstPresent(const boost::json::object &obj,
                                       std::initializer_list<std::string_view> keys) {
  for (const auto key : keys)
    if (const auto *v = json::present(obj, key)) return v;
  return nullptr;
}

QString anyTextOf(const boost::json::value *v) {
  return v ? json::valueToText(*v) : QString();
}

bool isTrue(const boost::json::object &obj, std::string_view key) {
  const auto *v = obj.if_contains(key);
  return v && v->is_bool() && v->as_bool();
}

}  // namespace

HotStock HotStock::fromJson(const boost::json::object &o) {
  HotStock s;
  s.code = json::text(o, either(o, "code", "Code"));
  s.name = decodeUnicode(json::text(o, either(o, "name", "Name")));
  s.count = json::integer(o, either(o, "count", "Count"));
  return s;
}

boost::json::object HotStock::toJson() const {
  return {{"code", toJsonString(code)}, {"name", toJsonString(name)}, {"count", count}};
}

StockSearchResult StockSearchResult::fromJson(const boost::json::object &o) {
  StockSearchResult r;
  r.market = json::text(o, either(o, "Market", "market")).toLower();
  r.code = json::text(o, either(o, "Code", "code"));
  r.name = decodeUnicode(json::text(o, either(o, "Name", "name")));
  return r;
}

boost::json::object StockSearchResult::toJson() const {
  return {
      {"market", toJsonString(market)}, {"code", toJsonString(code)}, {"name", toJsonString(name)}};
}

RankingItem RankingItem::fromJson(const boost::json::object &o) {
  RankingItem r;
  if (const auto name = json::optText(o, either(o, "name", "Name"))) r.name = decodeUnicode(*name);
  r.inviteCount = json::integer(o, either(o, "inviteCount", "InviteCount"));
  r.isMe = json::boolean(o, either(o, "isMe", "IsMe"));
  // Present in some replies and checked for type, but not kept.
  json::optInteger(o, either(o, "inviterId", "InviterId"));
  json::optText(o, either(o, "inviteCode", "InviteCode"));
  json::optText(o, either(o, "phone", "Phone"));
  return r;
}

boost::json::object RankingItem::toJson() const {
  return {{"name", toJsonString(name)}, {"inviteCount", inviteCount}, {"isMe", isMe}};
}

RankingResult RankingResult::fromJson(const boost::json::object &o) {
  RankingResult r;
  r.myInviteCount = json::integer(o, either(o, "myInviteCount", "MyInviteCount"));
  json::optText(o, either(o, "myInviteCode", "MyInviteCode"));
  if (const auto *list = json::optArray(o, "ranking")) {
    for (const auto &item : *list) {
      if (!item.is_object()) throw JsonTypeError("ranking item is not an object");
      r.ranking.push_back(RankingItem::fromJson(item.get_object()));
    }
  }
  return r;
}

boost::json::object RankingResult::toJson() const {
  boost::json::array list;
  for (const auto &item : ranking) list.push_back(item.toJson());
  return {{"myInviteCount", myInviteCount}, {"ranking", std::move(list)}};
}

FavoriteItem FavoriteItem::fromJson(const boost::json::object &o) {
  FavoriteItem f;
  f.code = anyTextOf(firstPresent(o, {"Code", "code"}));
  f.name = anyTextOf(firstPresent(o, {"Name", "name"}));
  if (const auto *added = firstPresent(o, {"SubscribedAt", "subscribedAt", "subdate"})) {
    if (const auto time = json::parseIsoDateTime(json::valueToText(*added)))
      f.addedAt = time->toMSecsSinceEpoch();
  }
  f.isPinned = isTrue(o, "IsPinned") || isTrue(o, "isPinned");
  return f;
}

boost::json::object FavoriteItem::toJson() const {
  return {{"code", toJsonString(code)},
          {"name", toJsonString(name)},
          {"addedAt", addedAt},
          {"isPinned", isPinned}};
}

MarketBroadcastItem MarketBroadcastItem::fromJson(const boost::json::object &o) {
  MarketBroadcastItem b;
  b.quotesId = json::integer(o, either(o, "quotesId", "QuotesId"));
  b.message = decodeUnicode(json::text(o, either(o, "message", "Message")));
  if (const auto *urls = json::optArray(o, "imageUrls"))
    for (const auto &url : *urls) b.imageUrls << json::valueToText(url);
  b.createTime = json::text(o, either(o, "createTime", "CreateTime"));
  b.good = json::integer(o, either(o, "good", "Good"));
  b.hasLiked = json::boolean(o, "hasLiked");
  return b;
}

boost::json::object MarketBroadcastItem::toJson() const {
  boost::json::array urls;
  for (const auto &url : imageUrls) urls.push_back(toJsonString(url));
  return {{"quotesId", quotesId},
          {"message", toJsonString(message)},
          {"imageUrls", std::move(urls)},
          {"createTime", toJsonString(createTime)},
          {"good", good},
          {"hasLiked", hasLiked}};
}

}  // namespace pq
