/*
 * Builds the server's object graph and takes it down again. start() goes from the ground up: data
 * directory, TLS material and database, then the stores, the channel server, the market objects
 * and the services that receive references to all of these, and last the listening ports. A start
 * that fails returns at once and leaves the members built so far in place; stop() clears them,
 * since resetting a null pointer does nothing. The address lines are printed after all three
 * listeners are open.
 */
#include "core/stand_in_server.h"

#include "core/account_store.h"
#include "core/auth_service.h"
#include "core/chan_feed.h"
#include "core/channel_server.h"
#include "core/code_announcer.h"
#include "core/focus_service.h"
#include "core/http_server.h"
#include "core/market_clock.h"
#include "core/market_model.h"
#include "core/market_universe.h"
#include "core/server_database.h"
#include "core/service_context.h"
#include "core/subscription_store.h"
#include "core/tls_material.h"
#include "wire/log.h"

#include <QDir>
#include <QRandomGenerator>

namespace pqs {

StandInServer::StandInServer(ServerOptions options, QObject *parent)
    : QObject(parent), options_(std::move(options)) {}

// After an explicit stop() the second call finds null pointers and does nothing.
StandInServer::~StandInServer() {
  stop();
}

quint16 StandInServer::port() const {
  // The answer is 0 before start() has created the channel server and again after stop().
  return channels_ ? channels_->port() : 0;
}

bool StandInServer::start(QString *error) {
  if (!QDir().mkpath(options_.dataDir)) {
    *error = QStringLiteral("cannot create %1").arg(options_.dataDir);
    return false;
  }
  // Owner-only access, because the TLS material and the account database live in this directory.
  QFile::setPermissions(options_.dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  TlsMaterial tls;
  if (!TlsMaterial::ensure(options_.dataDir, &tls, error)) return false;
  const QSslConfiguration sslConfig = tls.serverConfiguration(error);
  if (sslConfig.isNull()) return false;
  caPath_ = tls.caCertPath;

  db_ = std::make_unique<ServerDatabase>();
  if (!db_->open(options_.dataDir + QStringLiteral("/pelloq-server.sqlite"), error)) return false;
  accounts_ = std::make_unique<AccountStore>(*db_);
  subscriptions_ = std::make_unique<SubscriptionStore>(*db_);
  QString generatedPassword;
  if (!ensureDemoAccount(&generatedPassword, error)) return false;

  const auto compression =
      options_.compression == ServerOptions::Compression::Raw    ? pq::FrameCompression::Raw
      : options_.compression == ServerOptions::Compression::Zlib ? pq::FrameCompression::Zlib
                                                                 : pq::FrameCompression::None;
  channels_ = std::make_unique<ChannelServer>(options_.chunkSize, compression);
  auth_ = std::make_unique<AuthService>(*channels_, *accounts_, *subscriptions_, options_);
  // A code the universe does not know gives an empty name instead of an error.
  auth_->stockName = [](const QString &code) {
    const Instrument *i = MarketUniverse::instance().find(code);
    return i ? i->name : QString();
  };

  clock_ = std::make_unique<MarketClock>(options_.speed, options_.marketTime);
  market_ = std::make_unique<MarketModel>(options_.seed);
  feed_ = std::make_unique<ChanFeed>(*market_, *clock_, options_.warmupMs);
  focus_ = std::make_unique<FocusService>(*channels_, *feed_, *subscriptions_);

  quoteHttp_ = std::make_unique<HttpServer>();
  mediaHttp_ = std::make_unique<HttpServer>();
  ServiceContext context{*channels_, *db_,    *accounts_, *subscriptions_, *clock_,    *market_,
                         *feed_,     *focus_, options_,   *quoteHttp_,     *mediaHttp_};
  contentServices_ = installContentServices(context, error);
  if (!contentServices_) return false;
  marketServices_ = installMarketServices(context, error);
  if (!marketServices_) return false;

  // The ports open last, so no client can connect before the services are installed. The quote
  // server gets no TLS configuration and is announced as http; the media server shares the
  // channel's configuration.
  const QHostAddress address(options_.listen);
  if (!channels_->listen(address, quint16(options_.port), sslConfig, error)) return false;
  if (!quoteHttp_->listen(address, quint16(options_.quotePort), nullptr, error)) return false;
  if (!mediaHttp_->listen(address, quint16(options_.mediaPort), &sslConfig, error)) return false;

  // Ports are read back from the listeners, not from the options, so a configured port of 0 still
  // prints the one the system chose.
  announceLine(QStringLiteral("pelloq-server listening wss://%1:%2")
                   .arg(options_.listen)
                   .arg(channels_->port()));
  announceLine(QStringLiteral("pelloq-server quotes http://%1:%2")
                   .arg(options_.listen)
                   .arg(quoteHttp_->port()));
  announceLine(QStringLiteral("pelloq-server ca %1").arg(caPath_));
  announceLine(QStringLiteral("pelloq-server demo phone=%1").arg(options_.demoPhone));
  announceLine(QStringLiteral("pelloq-server media %1").arg(mediaHttp_->baseUrl()));
  // The one time a generated password can be learnt; only its hash is kept.
  if (!generatedPassword.isEmpty())
    announceLine(QStringLiteral("pelloq-server demo password=%1").arg(generatedPassword));
  return true;
}

// An account that already exists is left untouched, so a new password in the options has no effect
// on it. Otherwise the password comes from the options, then from the environment, and is
// generated when both are empty.
bool StandInServer::ensureDemoAccount(QString *generatedPassword, QString *error) {
  if (accounts_->findByPhone(options_.demoPhone)) return true;
  QString password = options_.demoPassword;
  if (password.isEmpty()) password = qEnvironmentVariable("PELLOQ_DEMO_PASSWORD");
  const bool generated = password.isEmpty();
  if (generated) {
    // The letters i, l and o and the digits 0 and 1 are left out, as they are easily misread when
    // copied from the terminal.
    static const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    for (int i = 0; i < 12; ++i)
      password += alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))];
  }
  const qint64 id =
      accounts_->create(options_.demoPhone, password, QDate::currentDate().addYears(1));
  if (id == 0) {
    *error = QStringLiteral("cannot create the demo account");
    return false;
  }
  accounts_->setMembership(id, QDate::currentDate().addYears(1), 1);
  // Stays empty for a password that was supplied, which is how start() knows not to print it.
  if (generated) *generatedPassword = password;
  pq::logLine(QStringLiteral("[server] demo account created"));
  return true;
}

// The channel server must still exist to send the close frames, so that comes first. Users go
// before what they were built on: services first, feed_ before market_ because its destructor
// waits for workers that read the model, and the stores before the database.
void StandInServer::stop() {
  if (channels_) channels_->closeAll(1001, QStringLiteral("server stopping"));
  marketServices_.reset();
  contentServices_.reset();
  mediaHttp_.reset();
  quoteHttp_.reset();
  focus_.reset();
  auth_.reset();
  channels_.reset();
  feed_.reset();
  market_.reset();
  clock_.reset();
  subscriptions_.reset();
  accounts_.reset();
  if (db_) db_->close();
  db_.reset();
}

}  // namespace pqs
