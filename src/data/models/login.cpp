#include "data/models/login.h"

#include "wire/models/json_read.h"

namespace pq {
namespace {

using json::integer;
using json::optInteger;
using json::optText;
using json::text;

boost::json::value optionalText(const std::optional<QString> &v) {
  return v ? boost::json::value(json::toJsonString(*v)) : boost::json::value(nullptr);
}

}  // namespace

// The account fields that the Login and ReLogin replies share.
template <typename Record>
void readAccountFields(const boost::json::object &j, Record &r) {
  r.days = integer(j, "days");
  r.count = integer(j, "count");
  r.closeDate = optText(j, "closeDate");
  r.phone = optText(j, "phone");
  r.personId = optInteger(j, "personId");
  r.account = optText(j, "account");
  r.yaoqin = integer(j, "yaoqin");
  r.vip = integer(j, "vip");
}

LoginResponseBody LoginResponseBody::fromJson(const boost::json::object &j) {
  LoginResponseBody b;
  readAccountFields(j, b);
  b.reloadtoken = text(j, "reloadtoken");
  return b;
}

ReLoginInfo ReLoginInfo::fromJson(const boost::json::object &j) {
  ReLoginInfo r;
  readAccountFields(j, r);
  return r;
}

UserInfo UserInfo::fromJson(const boost::json::object &j) {
  UserInfo u;
  u.phone = text(j, "phone");
  u.level = text(j, "level", u.level);
  u.levelLabel = text(j, "levelLabel", u.levelLabel);
  u.daysLeft = integer(j, "daysLeft");
  u.expireAt = optText(j, "expireAt");
  u.token = text(j, "token");
  u.codeCount = integer(j, "codeCount");
  u.maxCodeCount = integer(j, "maxCodeCount");
  u.personId = optInteger(j, "personId");
  u.account = optText(j, "account");
  u.yaoqin = integer(j, "yaoqin");
  u.vipLevel = integer(j, "vipLevel");
  return u;
}

boost::json::object UserInfo::toJson() const {
  boost::json::object o;
  o["phone"] = json::toJsonString(phone);
  o["level"] = json::toJsonString(level);
  o["levelLabel"] = json::toJsonString(levelLabel);
  o["daysLeft"] = daysLeft;
  o["expireAt"] = optionalText(expireAt);
  o["token"] = json::toJsonString(token);
  o["codeCount"] = codeCount;
  o["maxCodeCount"] = maxCodeCount;
  o["personId"] = personId ? boost::json::value(*personId) : boost::json::value(nullptr);
  o["account"] = optionalText(account);
  o["yaoqin"] = yaoqin;
  o["vipLevel"] = vipLevel;
  return o;
}

UserInfo UserInfo::copyWith(std::optional<QString> newAccount,
                            std::optional<QString> newToken) const {
  UserInfo u = *this;
  if (newAccount) u.account = std::move(newAccount);
  if (newToken) u.token = std::move(*newToken);
  return u;
}

QString UserInfo::inviteCode() const {
  if (!personId) return {};
  return QString::number(*personId).rightJustified(4, QLatin1Char('0'));
}

}  // namespace pq
