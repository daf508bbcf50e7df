#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace pq {

// The records of the upgrade conversation. A present key of the wrong type
// throws JsonTypeError, which fails the whole reply.

// One conversation of the user.
struct MessageSummary {
  std::int64_t questionsId = 0;
  std::optional<QString> title;
  std::optional<QString> createDate;
  std::optional<QString> replyDate;
  std::optional<std::int64_t> replyCount;
  std::optional<double> newcount2;

  static MessageSummary fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const MessageSummary &) const = default;
};

// One message in a conversation, the user's or an administrator's.
struct MessageReply {
  QString content;
  std::optional<QDateTime> replyDate;  // local time
  bool isAdmin = false;
  QString imgs;  // picture paths separated by ","

  // `imgs` split at ",", trimmed, empty items dropped.
  QStringList imgList() const;

  static MessageReply fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const MessageReply &) const = default;
};

// A conversation: its messages in order.
struct MessageDetail {
  std::vector<MessageReply> replies;

  static MessageDetail fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const MessageDetail &) const = default;
};

// One tutorial video of a page.
struct VideoInfo {
  std::int64_t vid = 0;
  QString title;
  std::optional<QString> cover;
  std::optional<QString> videoId;  // asked for the play address
  std::int64_t cs = 0;             // plays
  std::int64_t good = 0;           // likes

  static VideoInfo fromJson(const boost::json::object &obj);
  boost::json::object toJson() const;
  bool operator==(const VideoInfo &) const = default;
};

}  // namespace pq
