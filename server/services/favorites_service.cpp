#include "server/services/favorites_service.h"

#include "server/market/bar_source.h"
#include "server/services/content_common.h"
#include "server/services/request_body.h"
#include "server/store/subscription_store.h"

namespace pqs {

FavoritesService::FavoritesService(ChannelServer &server, SubscriptionStore &subscriptions,
                                   const BarSource &market, QObject *parent)
    : QObject(parent), _subscriptions(subscriptions), _market(market) {
  using Kind = ClientConnection::Kind;
  server.handle(Kind::Control, QStringLiteral("GetFavorites"),
                [this](ClientConnection &c, const auto &m) { _getFavorites(c, m); });
  server.handle(Kind::Control, QStringLiteral("SetFavoriteOrder"),
                [this](ClientConnection &c, const auto &m) { _setFavoriteOrder(c, m); });
  server.handle(Kind::Control, QStringLiteral("SetFavoritePinned"),
                [this](ClientConnection &c, const auto &m) { _setFavoritePinned(c, m); });
}

QString FavoritesService::_followedCode(qint64 personId, const QString &code) const {
  const QString wanted = code.trimmed();
  if (wanted.isEmpty()) return {};
  for (const auto &e : _subscriptions.list(personId))
    if (e.code.compare(wanted, Qt::CaseInsensitive) == 0) return e.code;
  return {};
}

void FavoritesService::_getFavorites(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  boost::json::array list;
  for (const auto &e : _subscriptions.list(c.personId)) {
    const Instrument *instrument = _market.find(e.code);
    boost::json::object item;
    item["Code"] = jsonText(e.code);
    item["Name"] = jsonText(instrument ? instrument->name : QString());
    if (e.addedAt > 0)
      item["SubscribedAt"] =
          jsonText(QDateTime::fromMSecsSinceEpoch(e.addedAt, Qt::UTC).toString(Qt::ISODateWithMs));
    item["IsPinned"] = e.pinned;
    list.push_back(std::move(item));
  }
  c.reply(m, std::move(list));
}

void FavoritesService::_setFavoriteOrder(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const auto body = bodyObject(m);
  const auto *codes = body.if_contains("Codes");
  if (!codes || !codes->is_array()) {
    refuse(c, m, QStringLiteral("排序参数错误"));
    return;
  }
  // The given codes first, in their order; followed codes the request left
  // out keep their relative order after them, so nothing is lost.
  QStringList order;
  for (const auto &v : codes->get_array()) {
    if (!v.is_string()) {
      refuse(c, m, QStringLiteral("排序参数错误"));
      return;
    }
    const QString code = _followedCode(
        c.personId, QString::fromUtf8(v.get_string().data(), qsizetype(v.get_string().size())));
    if (!code.isEmpty() && !order.contains(code)) order << code;
  }
  for (const auto &e : _subscriptions.list(c.personId))
    if (!order.contains(e.code)) order << e.code;
  if (!_subscriptions.setOrder(c.personId, order)) {
    refuse(c, m, QStringLiteral("收藏排序保存失败"));
    return;
  }
  c.reply(m, jsonText(QStringLiteral("排序已保存")));
}

void FavoritesService::_setFavoritePinned(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const auto body = bodyObject(m);
  QString requested = fieldText(body, "Code");
  if (requested.isEmpty()) requested = m.code.value_or(QString());
  const auto *pinned = body.if_contains("IsPinned");
  if (!pinned || !pinned->is_bool()) {
    refuse(c, m, QStringLiteral("置顶参数错误"));
    return;
  }
  const QString code = _followedCode(c.personId, requested);
  if (code.isEmpty()) {
    refuse(c, m, QStringLiteral("未收藏该代码"));
    return;
  }
  // Like the client's list: a pinned code goes to the top, an unpinned one
  // just below the remaining pinned codes.
  if (!_subscriptions.setPinned(c.personId, code, pinned->get_bool()) ||
      !_subscriptions.moveToFront(c.personId, code)) {
    refuse(c, m, QStringLiteral("置顶操作失败"));
    return;
  }
  c.reply(m, jsonText(pinned->get_bool() ? QStringLiteral("已置顶") : QStringLiteral("已取消置顶")),
          true, code);
}

}  // namespace pqs
