#pragma once

#include <QString>

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>

namespace pq {

// The body of an accepted Login. Missing or null keys take their defaults;
// a key of the wrong type throws JsonTypeError.
struct LoginResponseBody {
  std::int64_t days = 0;
  std::int64_t count = 0;
  QString reloadtoken;
  std::optional<QString> closeDate;
  std::optional<QString> phone;
  std::optional<std::int64_t> personId;
  std::optional<QString> account;
  std::int64_t yaoqin = 0;
  std::int64_t vip = 0;

  static LoginResponseBody fromJson(const boost::json::object &json);
};

// What re-login listeners receive after an accepted ReLogin (the client keeps
// the token it sent, so there is none here).
struct ReLoginInfo {
  std::int64_t days = 0;
  std::int64_t count = 0;
  std::optional<QString> closeDate;
  std::optional<QString> phone;
  std::optional<std::int64_t> personId;
  std::optional<QString> account;
  std::int64_t yaoqin = 0;
  std::int64_t vip = 0;

  static ReLoginInfo fromJson(const boost::json::object &json);
};

// The signed-in user's profile as persisted under "user_info".
struct UserInfo {
  QString phone;
  QString level = QStringLiteral("free");
  QString levelLabel = QStringLiteral("免费用户");
  std::int64_t daysLeft = 0;
  std::optional<QString> expireAt;
  QString token;
  std::int64_t codeCount = 0;
  std::int64_t maxCodeCount = 0;
  std::optional<std::int64_t> personId;
  std::optional<QString> account;
  std::int64_t yaoqin = 0;
  std::int64_t vipLevel = 0;

  // Throws JsonTypeError when a present key holds a value of the wrong type.
  static UserInfo fromJson(const boost::json::object &json);
  // Keys in the order of the fields above.
  boost::json::object toJson() const;
  UserInfo copyWith(std::optional<QString> account = std::nullopt,
                    std::optional<QString> token = std::nullopt) const;
  // personId in decimal, left-padded with "0" to four digits; "" without one.
  QString inviteCode() const;

  bool operator==(const UserInfo &) const = default;
};

}  // namespace pq
