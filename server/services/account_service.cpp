/*
 * Answers three account requests on control connections: renaming, deletion and the invitation
 * ranking. The constructor registers a handler for each, and each handler stops at once unless the
 * connection is signed in. Deletion reaches furthest: it removes database rows in one transaction,
 * then the uploaded files, and then signs off or closes the account's open connections. The
 * handlers hold a pointer to this object, so it must exist for as long as they can be called.
 */
#include "server/services/account_service.h"

#include "server/services/content_common.h"
#include "server/services/text_safety.h"
#include "server/services/upload_service.h"
#include "server/store/account_store.h"
#include "server/store/server_database.h"
#include "wire/log.h"

#include <QDir>
#include <QSqlQuery>

namespace pqs {
namespace {

QString inviteCodeOf(qint64 personId) {
  // Four digits is the least width, not the most: 7 becomes "0007" and 12345 stays "12345".
  return QStringLiteral("%1").arg(personId, 4, 10, QLatin1Char('0'));
}

}  // namespace

AccountService::AccountService(ChannelServer &server, ServerDatabase &db, AccountStore &accounts,
                               const QString &dataDir, QObject *parent)
    : QObject(parent), _server(server), _db(db), _accounts(accounts), _dataDir(dataDir) {
  using Kind = ClientConnection::Kind;
  server.handle(Kind::Control, QStringLiteral("UpdateAccount"),
                [this](ClientConnection &c, const auto &m) { _updateAccount(c, m); });
  server.handle(Kind::Control, QStringLiteral("DeleteAccount"),
                [this](ClientConnection &c, const auto &m) { _deleteAccount(c, m); });
  server.handle(Kind::Control, QStringLiteral("GetRanking"),
                [this](ClientConnection &c, const auto &m) { _getRanking(c, m); });
}

void AccountService::_updateAccount(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const QString name = m.bodyString().trimmed();
  if (name.isEmpty()) {
    refuse(c, m, QStringLiteral("请输入新昵称"));
    return;
  }
  if (containsControlOrDirectionMark(name)) {
    refuse(c, m, QStringLiteral("昵称不能包含控制字符"));
    return;
  }
  // Characters as a reader counts them, not UTF-16 units.
  if (name.toUcs4().size() > kMaxNameLength) {
    refuse(c, m, QStringLiteral("昵称不能超过16个字符"));
    return;
  }
  if (!_accounts.setDisplayName(c.personId, name)) {
    refuse(c, m, QStringLiteral("修改失败"));
    return;
  }
  // The stored, trimmed name goes back in the code field, so the client can show exactly what was
  // saved.
  c.reply(m, jsonText(QStringLiteral("修改成功")), true, name);
}

void AccountService::_deleteAccount(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  // Copied because the sign-off loop may set c.personId to 0 before the id is used for the last
  // time.
  const qint64 personId = c.personId;
  _db.db().transaction();
  // Replies go before messages, because their subquery finds them through the message rows. The
  // chain stops at the first failure, and the rollback then restores what was already deleted.
  const bool ok =
      _db.exec(QStringLiteral("DELETE FROM message_replies WHERE questions_id IN (SELECT "
                              "questions_id FROM messages WHERE person_id = ?)"),
               {personId}) &&
      _db.exec(QStringLiteral("DELETE FROM messages WHERE person_id = ?"), {personId}) &&
      _db.exec(QStringLiteral("DELETE FROM broadcast_likes WHERE person_id = ?"), {personId}) &&
      _db.exec(QStringLiteral("DELETE FROM video_likes WHERE person_id = ?"), {personId}) &&
      _db.exec(QStringLiteral("DELETE FROM operator_events WHERE person_id = ?"), {personId}) &&
      _accounts.remove(personId);
  if (!ok || !_db.db().commit()) {
    _db.db().rollback();
    refuse(c, m, QStringLiteral("注销失败"));
    return;
  }
  // Its uploaded pictures go too (the folder named by the numeric id).
  QDir(UploadService::uploadRoot(_dataDir) + QStringLiteral("/%1").arg(personId))
      .removeRecursively();
  pq::logLine(QStringLiteral("[server] account %1 deleted on #%2").arg(personId).arg(c.id()));
  c.reply(m, jsonText(QStringLiteral("账号已注销")));
  // The token died with the row; what is still open is signed off.
  for (ClientConnection *other : _server.controlConnectionsOf(personId)) {
    other->personId = 0;
    other->sessionId.clear();
    other->focusedCode.clear();
    other->syncedCode.clear();
  }
  for (ClientConnection *data : _server.dataConnectionsOf(personId))
    data->close(1000, QStringLiteral("account deleted"));
}

void AccountService::_getRanking(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  bool ok = false;
  int rows = m.bodyString().trimmed().toInt(&ok);
  // Text that is empty, not a number, too large for an int or below 1 falls back to 10 rows;
  // larger requests are capped on the next line.
  if (!ok || rows < 1) rows = 10;
  rows = std::min(rows, kMaxRankingRows);

  // Counted apart from the ranking, so a caller outside the listed rows still gets a figure.
  auto mine =
      _db.query(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE invited_by = ?"), {c.personId});
  const int myCount = mine.next() ? mine.value(0).toInt() : 0;

  boost::json::array ranking;
  // Joins each invited account to its inviter, so accounts that invited nobody do not appear. On
  // equal counts the lower id comes first: with 2 guests each for 3 and 5 and 1 for 8, a limit of
  // 2 returns 3 and 5.
  auto q = _db.query(
      QStringLiteral("SELECT host.person_id, host.account, COUNT(*) AS n FROM accounts guest "
                     "JOIN accounts host ON host.person_id = guest.invited_by "
                     "GROUP BY host.person_id ORDER BY n DESC, host.person_id LIMIT ?"),
      {rows});
  while (q.next()) {
    const qint64 id = q.value(0).toLongLong();
    boost::json::object item;
    item["inviterId"] = id;
    item["name"] = jsonText(q.value(1).toString());
    item["inviteCount"] = q.value(2).toInt();
    item["inviteCode"] = jsonText(inviteCodeOf(id));
    item["isMe"] = id == c.personId;
    ranking.push_back(std::move(item));
  }
  boost::json::object body;
  body["myInviteCount"] = myCount;
  body["myInviteCode"] = jsonText(inviteCodeOf(c.personId));
  body["ranking"] = std::move(ranking);
  c.reply(m, std::move(body));
}

}  // namespace pqs
