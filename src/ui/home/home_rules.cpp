/*
 * Holds the home screen's membership rules and texts as functions without state of their own: user
 * data, times and JSON come in as arguments, and only goldColor looks outside, at the current
 * theme. Expiry decides how the account summary ends, and one VIP threshold governs both the
 * question before adding a favourite and the wait before removing it.
 */
#include "ui/home/home_rules.h"

#include "data/store/code_forms.h"
#include "ui/theme/client_theme_controller.h"

#include <boost/json.hpp>

#include <cmath>

namespace pq::home {

QColor goldColor() {
  return ClientThemeController::instance().isLight() ? QColor::fromRgb(0xB8, 0x86, 0x0B)
                                                     : QColor::fromRgba(0xFFFFD700);
}

bool isExpired(const std::optional<UserInfo> &user) {
  return user && user->daysLeft <= 0;
}

QString maskPhone(const QString &phone) {
  if (phone.size() < 7) return phone;
  // A number of exactly 7 characters keeps its first three and ends in the stars, as nothing is
  // left from the 8th on.
  return phone.left(3) + QStringLiteral("****") + phone.mid(7);
}

QString displayName(const UserInfo &user) {
  if (user.account && !user.account->isEmpty()) return *user.account;
  return QStringLiteral("用户") + (user.personId ? QString::number(*user.personId) : QString());
}

QString levelText(std::int64_t vipLevel) {
  return vipLevel < 1 ? QStringLiteral("普通用户")
                      : QStringLiteral("VIP") + QString::number(vipLevel);
}

// Without a user every number is 0 and the expired branch is not taken, giving "普通用户 · 可收藏0只 ·
// 剩余0天到期".
QString accountSummary(const std::optional<UserInfo> &user) {
  const std::int64_t vip = user ? user->vipLevel : 0;
  const std::int64_t max = user ? user->maxCodeCount : 0;
  const QString head = levelText(vip) + QStringLiteral(" · 可收藏") + QString::number(max);
  if (isExpired(user)) return head + QStringLiteral("只 · 已到期");
  return head + QStringLiteral("只 · 剩余") + QString::number(user ? user->daysLeft : 0) +
         QStringLiteral("天到期");
}

bool summaryInGold(const std::optional<UserInfo> &user) {
  return user && user->daysLeft >= 1 && user->daysLeft <= 7;
}

QString addConfirmationText(std::int64_t vipLevel) {
  if (vipLevel >= kNoWaitVipLevel) return QStringLiteral("确定收藏该股票吗？");
  return QStringLiteral("收藏后需等待") + QString::number(kFavoriteWaitDays) +
         QStringLiteral("天才能取消，确定添加吗？");
}

std::optional<std::int64_t> removalWaitDays(std::int64_t vipLevel, std::int64_t addedAtMs,
                                            std::int64_t nowMs) {
  if (vipLevel >= kNoWaitVipLevel) return std::nullopt;
  const std::int64_t waitMs = kFavoriteWaitDays * kDayMs;
  const std::int64_t held = nowMs - addedAtMs;
  if (held >= waitMs) return std::nullopt;
  // Held for 1.5 of the 5 days, 302400000 ms remain, which is 3.5 days and gives 4. The check
  // above leaves a positive remainder, so the result is at least 1.
  return static_cast<std::int64_t>(std::ceil(double(waitMs - held) / double(kDayMs)));
}

bool isFavoritesLimitError(const QString &text) {
  return text.contains(QStringLiteral("收藏上限")) ||
         text.contains(QStringLiteral("最多可以收藏")) || text.contains(QStringLiteral("只能添加"));
}

namespace {

// Surrounding spaces are allowed, so " 42 " gives 42; empty text, "12.5" or a value beyond 64 bits
// gives none.
std::optional<std::int64_t> textInteger(const boost::json::string &s) {
  bool ok = false;
  const qlonglong n = QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed().toLongLong(&ok);
  return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

// Needs a value already known to be a number, since get_double does not check the kind. A fraction
// is cut off, 12.9 giving 12, and a non-finite value gives 0.
std::int64_t numberId(const boost::json::value &v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64()) return static_cast<std::int64_t>(v.get_uint64());
  const double d = v.get_double();
  return std::isfinite(d) ? static_cast<std::int64_t>(d) : 0;
}

}  // namespace

std::int64_t extractMarketBroadcastId(const boost::json::value &body) {
  // Must outlive v, which may refer to a value parsed into it.
  boost::json::value storage;
  const boost::json::value &v = ensureParsed(body, storage);
  if (v.is_number()) return numberId(v);
  if (v.is_string()) return textInteger(v.get_string()).value_or(0);
  if (!v.is_object()) return 0;
  const auto &obj = v.get_object();
  // The order is the priority: {"id": 7, "quotesId": "42"} gives 42, while {"quotesId": "x", "id":
  // 7} falls through to 7. A numeric field ends the search even when it is 0.
  for (const char *key : {"quotesId", "QuotesId", "quotesID", "QuotesID", "id", "Id"}) {
    const auto *field = obj.if_contains(key);
    if (!field) continue;
    if (field->is_number()) return numberId(*field);
    // A text counts only when it holds an integer; otherwise the next key.
    if (field->is_string())
      if (const auto n = textInteger(field->get_string())) return *n;
  }
  return 0;
}

}  // namespace pq::home
