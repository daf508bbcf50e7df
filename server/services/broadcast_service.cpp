/*
 * Answers two control-channel requests, one listing the newest broadcasts and one liking a
 * broadcast, and offers a static call that stores a new one. Both handlers turn away a connection
 * without a signed-in account before they touch the database. The number of likes shown is the
 * row's base_good plus its rows in broadcast_likes, counted at each request, so there is no
 * running total to keep in step. The tables come from ensureContentSchema and must exist before
 * any of this runs.
 */
#include "server/services/broadcast_service.h"

#include "server/net/http_server.h"
#include "server/services/content_common.h"
#include "server/services/request_body.h"
#include "server/store/server_database.h"

#include <QSqlQuery>

namespace pqs {

BroadcastService::BroadcastService(ChannelServer &server, ServerDatabase &db, HttpServer &media,
                                   QObject *parent)
    : QObject(parent), _db(db), _media(media) {
  using Kind = ClientConnection::Kind;
  server.handle(Kind::Control, QStringLiteral("GetMarketBroadcast"),
                [this](ClientConnection &c, const auto &m) { _getMarketBroadcast(c, m); });
  server.handle(Kind::Control, QStringLiteral("UserLikeBroadcast"),
                [this](ClientConnection &c, const auto &m) { _likeBroadcast(c, m); });
}

// A createdAt of zero or less means the present moment. Image keys are stored in one column joined
// by commas, "a.png,b.png", so a key must not itself contain a comma.
qint64 BroadcastService::publish(ServerDatabase &db, const QString &title, const QString &message,
                                 const QStringList &images, int baseGood, qint64 createdAt) {
  // A null text would bind as SQL NULL.
  const QString joined = images.isEmpty() ? QStringLiteral("") : images.join(QLatin1Char(','));
  auto q = db.query(QStringLiteral("INSERT INTO broadcasts (title, message, images, created_at, "
                                   "base_good) VALUES (?, ?, ?, ?, ?)"),
                    {title, message, joined,
                     createdAt > 0 ? createdAt : QDateTime::currentSecsSinceEpoch(), baseGood});
  // AUTOINCREMENT ids start at 1, so 0 cannot be mistaken for a stored broadcast.
  return q.isActive() ? q.lastInsertId().toLongLong() : 0;
}

void BroadcastService::_getMarketBroadcast(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  // Order follows the id, not created_at, so a broadcast stored with an older time still comes
  // first if it was added last.
  auto q =
      _db.query(QStringLiteral(
                    "SELECT b.quotes_id, b.title, b.message, b.images, b.created_at, b.base_good + "
                    "(SELECT COUNT(*) FROM broadcast_likes l WHERE l.quotes_id = b.quotes_id), "
                    "EXISTS (SELECT 1 FROM broadcast_likes l WHERE l.quotes_id = b.quotes_id AND "
                    "l.person_id = ?) FROM broadcasts b ORDER BY b.quotes_id DESC LIMIT ?"),
                {c.personId, kListLength});
  const QString base = _media.baseUrl();
  boost::json::array list;
  while (q.next()) {
    boost::json::object item;
    item["quotesId"] = q.value(0).toLongLong();
    item["title"] = jsonText(q.value(1).toString());
    item["message"] = jsonText(q.value(2).toString());
    boost::json::array urls;
    // SkipEmptyParts turns the empty text stored for no images into an empty array instead of one
    // address with no key.
    for (const QString &key : q.value(3).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
      urls.push_back(jsonText(base + QLatin1Char('/') + key));
    item["imageUrls"] = std::move(urls);
    // Seconds since the epoch become exchange time: 0 reads "1970-01-01 08:00".
    item["createTime"] =
        jsonText(exchangeTimeText(QDateTime::fromSecsSinceEpoch(q.value(4).toLongLong()),
                                  QStringLiteral("yyyy-MM-dd HH:mm")));
    item["good"] = q.value(5).toInt();
    item["hasLiked"] = q.value(6).toBool();
    list.push_back(std::move(item));
  }
  c.reply(m, std::move(list));
}

void BroadcastService::_likeBroadcast(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const auto id = fieldInteger(bodyObject(m), "quotesId");
  // With no usable id the query looks for 0, which no row has; base_good is kept for the total
  // below.
  auto exists = _db.query(QStringLiteral("SELECT base_good FROM broadcasts WHERE quotes_id = ?"),
                          {id.value_or(0)});
  if (!id || !exists.next()) {
    refuse(c, m, QStringLiteral("播报不存在"));
    return;
  }
  // One like per account and broadcast; liking again changes nothing.
  _db.exec(QStringLiteral("INSERT OR IGNORE INTO broadcast_likes (quotes_id, person_id) VALUES "
                          "(?, ?)"),
           {*id, c.personId});
  // Counted after the insert, so the answer includes this like: with base_good 10 and 3 earlier
  // likes it gives 14, and 14 again if the same account repeats it.
  auto count =
      _db.query(QStringLiteral("SELECT COUNT(*) FROM broadcast_likes WHERE quotes_id = ?"), {*id});
  const int good = exists.value(0).toInt() + (count.next() ? count.value(0).toInt() : 0);
  c.reply(m, boost::json::object{{"quotesId", *id}, {"good", good}, {"hasLiked", true}});
}

}  // namespace pqs
