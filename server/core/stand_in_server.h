#pragma once

#include "core/server_options.h"

#include <QObject>

#include <memory>

namespace pqs {

class AccountStore;
class AuthService;
class ChanFeed;
class ChannelServer;
class FocusService;
class HttpServer;
class MarketClock;
class MarketModel;
class ServerDatabase;
class SubscriptionStore;

// The whole stand-in: storage, TLS, the two channels and their services.
class StandInServer : public QObject {
  Q_OBJECT
 public:
  explicit StandInServer(ServerOptions options, QObject *parent = nullptr);
  ~StandInServer() override;

  // Opens the data directory and starts listening; prints the address lines.
  bool start(QString *error);
  // Closes every connection with 1001 and flushes the database.
  void stop();

  quint16 port() const;
  QString caPath() const { return caPath_; }

 private:
  bool ensureDemoAccount(QString *generatedPassword, QString *error);

  ServerOptions options_;
  QString caPath_;
  std::unique_ptr<ServerDatabase> db_;
  std::unique_ptr<AccountStore> accounts_;
  std::unique_ptr<SubscriptionStore> subscriptions_;
  std::unique_ptr<ChannelServer> channels_;
  std::unique_ptr<AuthService> auth_;
  std::unique_ptr<MarketClock> clock_;
  std::unique_ptr<MarketModel> market_;
  std::unique_ptr<ChanFeed> feed_;
  std::unique_ptr<FocusService> focus_;
  std::unique_ptr<HttpServer> quoteHttp_;
  std::unique_ptr<HttpServer> mediaHttp_;
  std::unique_ptr<QObject> contentServices_;
  std::unique_ptr<QObject> marketServices_;
};

}  // namespace pqs
