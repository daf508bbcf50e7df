#pragma once

#include "data/models/login.h"

#include <QColor>
#include <QString>

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>

namespace pq {

// Membership and display rules of the home screen.
namespace home {

// Days a favourite must be held before it may be removed (below VIP 3).
inline constexpr int kFavoriteWaitDays = 5;
inline constexpr std::int64_t kDayMs = 86400000;
// From this VIP level on, favourites may be removed at once.
inline constexpr std::int64_t kNoWaitVipLevel = 3;

// Gold (futures, pins, the summary near expiry, the invite code): 0xFFFFD700
// on the dark theme; a deeper gold on the light one, where that would not
// stand out from the light surfaces.
QColor goldColor();

// A user whose days left are used up; no user counts as active.
bool isExpired(const std::optional<UserInfo> &user);

// "138****0000": the first 3 characters, "****", then from the 8th on; a
// number shorter than 7 characters unmasked.
QString maskPhone(const QString &phone);

// The nickname, or "用户" and the person id when it is empty.
QString displayName(const UserInfo &user);

// "普通用户" below VIP 1, else "VIP" and the level.
QString levelText(std::int64_t vipLevel);

// "<level> · 可收藏N只 · 剩余D天到期", or "… · 已到期" for an expired user.
QString accountSummary(const std::optional<UserInfo> &user);

// The summary turns gold while 1 to 7 days are left.
bool summaryInGold(const std::optional<UserInfo> &user);

// The question before adding a favourite, by VIP level.
QString addConfirmationText(std::int64_t vipLevel);

// How many more days (rounded up) a favourite added at `addedAtMs` must be
// held before it can be removed; none when it can be removed now.
std::optional<std::int64_t> removalWaitDays(std::int64_t vipLevel, std::int64_t addedAtMs,
                                            std::int64_t nowMs);

// Whether a refused add means the favourites are full.
bool isFavoritesLimitError(const QString &text);

// The broadcast id in a "NewMarketBroadcastNotification" body: a number, a
// text holding an integer, or an object's "quotesId" (and its other
// spellings, or "id"); 0 when there is none.
std::int64_t extractMarketBroadcastId(const boost::json::value &body);

}  // namespace home
}  // namespace pq
