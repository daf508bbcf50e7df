#pragma once

#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>

#include <cstdint>
#include <vector>

namespace pq {

// Readers take one object of a reply list. A present key of the wrong type
// throws JsonTypeError; the operation that read the list then gives its empty
// result. Names pass through decodeUnicode.

// One entry of the hot-stock list.
struct HotStock {
  QString code;
  QString name;
  std::int64_t count = 0;

  static HotStock fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const HotStock &) const = default;
};

// One stock found by a keyword search.
struct StockSearchResult {
  QString market;  // lower case
  QString code;
  QString name;

  static StockSearchResult fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const StockSearchResult &) const = default;
};

// One row of the invitation ranking.
struct RankingItem {
  QString name = QStringLiteral("匿名用户");
  std::int64_t inviteCount = 0;
  bool isMe = false;

  static RankingItem fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const RankingItem &) const = default;
};

// The invitation ranking with the user's own count; empty by default.
struct RankingResult {
  std::int64_t myInviteCount = 0;
  std::vector<RankingItem> ranking;

  static RankingResult fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const RankingResult &) const = default;
};

// One entry of the server's favourites list. Lenient: values are turned
// into text, so reading never fails.
struct FavoriteItem {
  QString code;
  QString name;
  std::int64_t addedAt = 0;  // ms since the epoch; 0 when unknown
  bool isPinned = false;

  static FavoriteItem fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const FavoriteItem &) const = default;
};

// One market broadcast; later broadcasts have larger ids.
struct MarketBroadcastItem {
  std::int64_t quotesId = 0;
  QString message;
  QStringList imageUrls;
  QString createTime;
  std::int64_t good = 0;  // likes, the user's own included
  bool hasLiked = false;

  static MarketBroadcastItem fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const MarketBroadcastItem &) const = default;
};

}  // namespace pq
