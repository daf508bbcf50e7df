#pragma once

#include "server/net/channel_server.h"

#include <QObject>

namespace pqs {

class HttpServer;
class ServerDatabase;

// Market broadcasts written by the operators, and their likes.
class BroadcastService : public QObject {
  Q_OBJECT
 public:
  BroadcastService(ChannelServer &server, ServerDatabase &db, HttpServer &media,
                   QObject *parent = nullptr);

  static constexpr int kListLength = 50;

  // Stores a broadcast; `images` are object keys under "uploads/". The new
  // id, 0 on failure.
  static qint64 publish(ServerDatabase &db, const QString &title, const QString &message,
                        const QStringList &images, int baseGood = 0, qint64 createdAt = 0);

 private:
  void _getMarketBroadcast(ClientConnection &c, const pq::NetSocketMessage &m);
  void _likeBroadcast(ClientConnection &c, const pq::NetSocketMessage &m);

  ServerDatabase &_db;
  HttpServer &_media;
};

}  // namespace pqs
