#include "data/models/message_records.h"

#include "data/models/json_either.h"
#include "wire/json_error.h"

namespace pq {
namespace {

using json::either;
using json::optionalText;
using json::toJsonString;

bool isNumberOne(const boost::json::value *v) {
  if (!v) return false;
  if (v->is_int64()) return v->get_int64() == 1;
  if (v->is_uint64()) return v->get_uint64() == 1;
  return v->is_double() && v->get_double() == 1.0;
}

}  // namespace

MessageSummary MessageSummary::fromJson(const boost::json::object &o) {
  MessageSummary m;
  m.questionsId = json::integer(o, either(o, "questionsId", "questionsid"));
  m.title = json::optText(o, "title");
  m.createDate = json::optText(o, either(o, "createDate", "createdate"));
  m.replyDate = json::optText(o, either(o, "replyDate", "replydate"));
  m.replyCount = json::optInteger(o, either(o, "replyCount", "replycount"));
  m.newcount2 = json::optNumber(o, "newcount2");
  return m;
}

boost::json::object MessageSummary::toJson() const {
  return {{"questionsId", questionsId},
          {"title", optionalText(title)},
          {"createDate", optionalText(createDate)},
          {"replyDate", optionalText(replyDate)},
          {"replyCount", replyCount ? boost::json::value(*replyCount) : nullptr},
          {"newcount2", newcount2 ? boost::json::value(*newcount2) : nullptr}};
}

QStringList MessageReply::imgList() const {
  QStringList out;
  for (const auto &part : imgs.split(QLatin1Char(','))) {
    const QString path = part.trimmed();
    if (!path.isEmpty()) out << path;
  }
  return out;
}

MessageReply MessageReply::fromJson(const boost::json::object &o) {
  MessageReply r;
  r.content = json::text(o, "content");
  if (const auto date = json::optText(o, either(o, "replyDate", "replydate")))
    r.replyDate = json::parseIsoDateTime(*date);
  r.isAdmin = isNumberOne(json::present(o, "flag"));
  r.imgs = json::text(o, "imgs");
  return r;
}

boost::json::object MessageReply::toJson() const {
  return {{"content", toJsonString(content)},
          {"replyDate",
           replyDate ? boost::json::value(toJsonString(json::isoText(*replyDate))) : nullptr},
          {"isAdmin", isAdmin},
          {"imgs", toJsonString(imgs)}};
}

MessageDetail MessageDetail::fromJson(const boost::json::object &o) {
  json::optInteger(o, either(o, "questionsId", "questionsid"));
  json::optText(o, "title");
  json::optText(o, either(o, "createDate", "createdate"));
  MessageDetail d;
  const auto *replies = o.if_contains("replies");
  if (!replies || !replies->is_array()) return d;
  for (const auto &item : replies->get_array()) {
    if (!item.is_object()) throw JsonTypeError("reply is not an object");
    d.replies.push_back(MessageReply::fromJson(item.get_object()));
  }
  return d;
}

boost::json::object MessageDetail::toJson() const {
  boost::json::array list;
  for (const auto &r : replies) list.push_back(r.toJson());
  return {{"replies", std::move(list)}};
}

VideoInfo VideoInfo::fromJson(const boost::json::object &o) {
  VideoInfo v;
  v.vid = json::integer(o, "vid");
  v.title = json::text(o, either(o, "title", "name"));
  v.cover = json::optText(o, either(o, "img", "cover"));
  v.videoId = json::optText(o, either(o, "videoid", "videoId"));
  v.cs = json::integer(o, "cs");
  v.good = json::integer(o, "good");
  return v;
}

boost::json::object VideoInfo::toJson() const {
  return {{"vid", vid},
          {"title", toJsonString(title)},
          {"cover", optionalText(cover)},
          {"videoId", optionalText(videoId)},
          {"cs", cs},
          {"good", good}};
}

}  // namespace pq
