/*
 * Lets signed-in users open conversations, add replies and read them back, with everything stored
 * in two tables: one row per conversation and one per reply. The first message of a conversation
 * is itself stored as a reply, so openConversation builds on addReply. Each handler checks the
 * sign-in first, and those that take a conversation id also check that it belongs to the user. The
 * handlers that write pass their input through _readMessage before touching the database.
 */
#include "server/services/message_service.h"

#include "server/services/content_common.h"
#include "server/services/request_body.h"
#include "server/store/server_database.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace pqs {
namespace {

QString timeText(qint64 secs) {
  return exchangeTimeText(QDateTime::fromSecsSinceEpoch(secs));
}

QString titleOf(const QString &content) {
  // Only the first line counts, cut to 20 characters plus an ellipsis: a line of 25 gives a title
  // of 21, while one of exactly 20 stays whole.
  const QString line = content.section(QLatin1Char('\n'), 0, 0).trimmed();
  return line.size() > 20 ? line.left(20) + QStringLiteral("…") : line;
}

}  // namespace

MessageService::MessageService(ChannelServer &server, ServerDatabase &db, QObject *parent)
    : QObject(parent), _db(db) {
  using Kind = ClientConnection::Kind;
  server.handle(Kind::Control, QStringLiteral("UserGetMessages"),
                [this](ClientConnection &c, const auto &m) { _getMessages(c, m); });
  server.handle(Kind::Control, QStringLiteral("UserGetMessageDetail"),
                [this](ClientConnection &c, const auto &m) { _getMessageDetail(c, m); });
  server.handle(Kind::Control, QStringLiteral("UserSendMessage"),
                [this](ClientConnection &c, const auto &m) { _sendMessage(c, m); });
  server.handle(Kind::Control, QStringLiteral("UserSendReply"),
                [this](ClientConnection &c, const auto &m) { _sendReply(c, m); });
}

qint64 MessageService::openConversation(ServerDatabase &db, qint64 personId, const QString &content,
                                        const QString &imgs, int flag) {
  // No transaction of its own: callers may already be inside one.
  auto q = db.query(
      QStringLiteral("INSERT INTO messages (person_id, title, created_at) VALUES (?, ?, ?)"),
      {personId, titleOf(content), QDateTime::currentSecsSinceEpoch()});
  // An inactive query means that the insert failed. It is reported as id 0, which callers must
  // treat as failure.
  const qint64 id = q.isActive() ? q.lastInsertId().toLongLong() : 0;
  if (id == 0) return 0;
  // A conversation must not stay behind without its first message, so the row just inserted is
  // deleted by hand when the reply cannot be stored.
  if (!addReply(db, id, content, imgs, flag)) {
    db.exec(QStringLiteral("DELETE FROM messages WHERE questions_id = ?"), {id});
    return 0;
  }
  return id;
}

// Flag 1 marks an operator's reply, the kind that counts as unread until the user opens the
// conversation; the handlers here store the user's own texts with 0. The conversation's existence
// is not checked here, so callers do that first.
bool MessageService::addReply(ServerDatabase &db, qint64 questionsId, const QString &content,
                              const QString &imgs, int flag) {
  return db.exec(QStringLiteral("INSERT INTO message_replies (questions_id, flag, content, imgs, "
                                "created_at) VALUES (?, ?, ?, ?, ?)"),
                 // A null text would bind as SQL NULL.
                 {questionsId, flag, content, imgs.isNull() ? QStringLiteral("") : imgs,
                  QDateTime::currentSecsSinceEpoch()});
}

// Takes a comma-separated list and rejects it whole if one item is invalid. `out` is written only
// on success, and an empty list succeeds with an empty text.
bool MessageService::normalisePictures(const QString &imgs, QString *out) {
  // Uploaded pictures travel as their object paths, or as full addresses.
  static const QRegularExpression path(QStringLiteral("^/?uploads/[A-Za-z0-9_./-]+$"));
  static const QRegularExpression address(QStringLiteral("^https?://[^\\s,]+$"));
  QStringList kept;
  for (const QString &raw : imgs.split(QLatin1Char(','))) {
    const QString item = raw.trimmed();
    if (item.isEmpty()) continue;
    // The path pattern allows dots, so "uploads/a/../b" would match it; the separate test for ".."
    // refuses such an item.
    const bool ok = (path.match(item).hasMatch() && !item.contains(QStringLiteral(".."))) ||
                    address.match(item).hasMatch();
    if (!ok) return false;
    kept << item;
  }
  // Blank items were skipped above, so "a,,b" counts as two pictures here.
  if (kept.size() > kMaxPictures) return false;
  *out = kept.join(QLatin1Char(','));
  return true;
}

// False both for an unknown conversation and for another user's, so the handlers give the same
// refusal in either case.
bool MessageService::_ownsConversation(qint64 personId, qint64 questionsId) {
  auto q =
      _db.query(QStringLiteral("SELECT 1 FROM messages WHERE questions_id = ? AND person_id = ?"),
                {questionsId, personId});
  return q.next();
}

void MessageService::_getMessages(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  // The left join keeps a conversation that has no replies in the list. The SUM counts operator
  // replies not yet seen and is sent as newcount2, while the order puts the conversation with the
  // latest reply first.
  auto q = _db.query(
      QStringLiteral(
          "SELECT m.questions_id, m.title, m.created_at, MAX(r.created_at), COUNT(r.reply_id), "
          "SUM(CASE WHEN r.flag = 1 AND r.seen = 0 THEN 1 ELSE 0 END) FROM messages m "
          "LEFT JOIN message_replies r ON r.questions_id = m.questions_id WHERE m.person_id = ? "
          "GROUP BY m.questions_id ORDER BY MAX(r.created_at) DESC, m.questions_id DESC"),
      {c.personId});
  boost::json::array list;
  while (q.next()) {
    boost::json::object item;
    item["questionsId"] = q.value(0).toLongLong();
    item["title"] = jsonText(q.value(1).toString());
    item["createDate"] = jsonText(timeText(q.value(2).toLongLong()));
    item["replyDate"] = jsonText(timeText(q.value(3).toLongLong()));
    item["replyCount"] = q.value(4).toInt();
    item["newcount2"] = q.value(5).toInt();
    list.push_back(std::move(item));
  }
  c.reply(m, std::move(list));
}

void MessageService::_getMessageDetail(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const auto id = fieldInteger(bodyObject(m), "questionsId");
  if (!id || !_ownsConversation(c.personId, *id)) {
    refuse(c, m, QStringLiteral("留言不存在"));
    return;
  }
  auto head = _db.query(
      QStringLiteral("SELECT title, created_at FROM messages WHERE questions_id = ?"), {*id});
  // The ownership check has just found this row, so the result is read without testing for one.
  head.next();
  boost::json::object body;
  body["questionsId"] = *id;
  body["title"] = jsonText(head.value(0).toString());
  body["createDate"] = jsonText(timeText(head.value(1).toLongLong()));
  boost::json::array replies;
  // The replies are read before the update below marks them as seen.
  auto q = _db.query(QStringLiteral("SELECT content, created_at, flag, imgs FROM message_replies "
                                    "WHERE questions_id = ? ORDER BY reply_id"),
                     {*id});
  while (q.next()) {
    boost::json::object r;
    r["content"] = jsonText(q.value(0).toString());
    r["replyDate"] = jsonText(timeText(q.value(1).toLongLong()));
    r["flag"] = q.value(2).toInt();
    r["imgs"] = jsonText(q.value(3).toString());
    replies.push_back(std::move(r));
  }
  body["replies"] = std::move(replies);
  // Reading the conversation is what clears its unread operator replies.
  _db.exec(
      QStringLiteral("UPDATE message_replies SET seen = 1 WHERE questions_id = ? AND flag = 1"),
      {*id});
  c.reply(m, std::move(body));
}

// Sends the refusal itself when it returns false, so the caller just returns. Both outputs are
// filled only when it returns true; after a refusal `content` may already be set.
bool MessageService::_readMessage(ClientConnection &c, const pq::NetSocketMessage &m,
                                  QString *content, QString *imgs) {
  const auto body = bodyObject(m);
  *content = fieldRawText(body, "content").trimmed();
  // The text was trimmed first, so a message of blanks alone is refused, and surrounding blanks do
  // not count towards the length limit.
  if (content->isEmpty()) {
    refuse(c, m, QStringLiteral("请输入内容"));
    return false;
  }
  if (content->size() > kMaxContentLength) {
    refuse(c, m, QStringLiteral("内容过长"));
    return false;
  }
  if (!normalisePictures(fieldRawText(body, "imgs"), imgs)) {
    refuse(c, m, QStringLiteral("图片地址无效"));
    return false;
  }
  return true;
}

void MessageService::_sendMessage(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  QString content, imgs;
  if (!_readMessage(c, m, &content, &imgs)) return;
  // The returned id goes back to the client, which needs it to ask for the details or to reply.
  const qint64 id = openConversation(_db, c.personId, content, imgs, 0);
  if (id == 0) {
    refuse(c, m, QStringLiteral("发送失败"));
    return;
  }
  c.reply(m, boost::json::object{{"questionsId", id}});
}

void MessageService::_sendReply(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const auto id = fieldInteger(bodyObject(m), "questionsId");
  // `id` is tested before it is dereferenced. Ownership comes ahead of the content checks, so a
  // wrong conversation is reported even when the text is invalid too.
  if (!id || !_ownsConversation(c.personId, *id)) {
    refuse(c, m, QStringLiteral("留言不存在"));
    return;
  }
  QString content, imgs;
  if (!_readMessage(c, m, &content, &imgs)) return;
  if (!addReply(_db, *id, content, imgs, 0)) {
    refuse(c, m, QStringLiteral("回复失败"));
    return;
  }
  c.reply(m, boost::json::object{{"questionsId", *id}});
}

}  // namespace pqs
