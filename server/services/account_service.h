#pragma once

#include "server/net/channel_server.h"

#include <QObject>

namespace pqs {

class AccountStore;
class ServerDatabase;

// Account changes (display name, deletion) and the invitation ranking.
class AccountService : public QObject {
  Q_OBJECT
 public:
  AccountService(ChannelServer &server, ServerDatabase &db, AccountStore &accounts,
                 const QString &dataDir, QObject *parent = nullptr);

  static constexpr int kMaxNameLength = 16;
  static constexpr int kMaxRankingRows = 50;

 private:
  void _updateAccount(ClientConnection &c, const pq::NetSocketMessage &m);
  void _deleteAccount(ClientConnection &c, const pq::NetSocketMessage &m);
  void _getRanking(ClientConnection &c, const pq::NetSocketMessage &m);

  ChannelServer &_server;
  ServerDatabase &_db;
  AccountStore &_accounts;
  QString _dataDir;
};

}  // namespace pqs
