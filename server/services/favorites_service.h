#pragma once

#include "server/net/channel_server.h"

#include <QObject>

namespace pqs {

class BarSource;
class SubscriptionStore;

// The account's favourites: its subscriptions with their order and pins.
class FavoritesService : public QObject {
  Q_OBJECT
 public:
  FavoritesService(ChannelServer &server, SubscriptionStore &subscriptions, const BarSource &market,
                   QObject *parent = nullptr);

 private:
  void _getFavorites(ClientConnection &c, const pq::NetSocketMessage &m);
  void _setFavoriteOrder(ClientConnection &c, const pq::NetSocketMessage &m);
  void _setFavoritePinned(ClientConnection &c, const pq::NetSocketMessage &m);
  // The stored form of a code the account follows; empty when it does not.
  QString _followedCode(qint64 personId, const QString &code) const;

  SubscriptionStore &_subscriptions;
  const BarSource &_market;
};

}  // namespace pqs
