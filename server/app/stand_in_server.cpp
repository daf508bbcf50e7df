#include "server/app/stand_in_server.h"

#include "server/market/chan_feed.h"
#include "server/market/exchange_calendar.h"
#include "server/market/file_market.h"
#include "server/market/market_clock.h"
#include "server/market/synthetic_market.h"
#include "server/net/channel_server.h"
#include "server/net/http_server.h"
#include "server/net/tls_material.h"
#include "server/services/auth_service.h"
#include "server/services/code_announcer.h"
#include "server/services/focus_service.h"
#include "server/services/service_context.h"
#include "server/store/account_store.h"
#include "server/store/server_database.h"
#include "server/store/subscription_store.h"
#include "wire/log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>

namespace pqs {

StandInServer::StandInServer(ServerOptions options, QObject *parent)
    : QObject(parent), _options(std::move(options)) {}

// stop() accepts members that were never built, so this also works after a failed start() or an
// explicit stop().
StandInServer::~StandInServer() {
  stop();
}

// Asks the channel server, not _options; 0 before start() has built it and again after stop().
quint16 StandInServer::port() const {
  return _channels ? _channels->port() : 0;
}

bool StandInServer::start(QString *error) {
  if (!QDir().mkpath(_options.dataDir)) {
    *error = QStringLiteral("cannot create %1").arg(_options.dataDir);
    return false;
  }
  QFile::setPermissions(_options.dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  TlsMaterial tls;
  if (!TlsMaterial::ensure(_options.dataDir, &tls, error)) return false;
  const QSslConfiguration sslConfig = tls.serverConfiguration(error);
  if (sslConfig.isNull()) return false;
  _caPath = tls.caCertPath;

  _db = std::make_unique<ServerDatabase>();
  if (!_db->open(_options.dataDir + QStringLiteral("/pelloq-server.sqlite"), error)) return false;
  _accounts = std::make_unique<AccountStore>(*_db);
  _subscriptions = std::make_unique<SubscriptionStore>(*_db);
  QString generatedPassword;
  if (!_ensureDemoAccount(&generatedPassword, error)) return false;

  const auto compression =
      _options.compression == ServerOptions::Compression::Raw    ? pq::FrameCompression::Raw
      : _options.compression == ServerOptions::Compression::Zlib ? pq::FrameCompression::Zlib
                                                                 : pq::FrameCompression::None;
  _channels = std::make_unique<ChannelServer>(_options.chunkSize, compression, _options.limits);
  _auth = std::make_unique<AuthService>(*_channels, *_accounts, *_subscriptions, _options);
  QDateTime clockStart = _options.marketTime;
  if (_options.marketData.isEmpty()) {
    _market = std::make_unique<SyntheticMarket>(_options.seed);
  } else {
    QElapsedTimer indexing;
    indexing.start();
    MarketFolder folder = MarketFolder::scan(_options.marketData);
    if (!folder.ok()) {
      *error = folder.error();
      return false;
    }
    if (folder.codes().empty()) {
      *error = QStringLiteral("--market-data %1 holds no usable market data").arg(folder.root());
      return false;
    }
    auto files = std::make_unique<FileMarket>(std::move(folder), _options.marketTime);
    clockStart = files->start();
    pq::logLine(QStringLiteral("[market-data] %1 codes indexed in %2 ms; the market clock starts "
                               "at %3")
                    .arg(files->instruments().size())
                    .arg(indexing.elapsed())
                    .arg(clockStart.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    _market = std::move(files);
  }
  _auth->stockName = [market = _market.get()](const QString &code) {
    const Instrument *i = market->find(code);
    return i ? i->name : QString();
  };

  _clock = std::make_unique<MarketClock>(_options.speed, clockStart);
  if (const int year = _clock->now().date().year(); year > ExchangeCalendar::lastYear())
    pq::logLine(QStringLiteral("[server] no holiday closures known for %1: every weekday trades")
                    .arg(year));
  // Built here rather than by the first computation, which a client waits for.
  ExchangeCalendar::instance();
  _feed = std::make_unique<ChanFeed>(*_market, *_clock, _options.warmupMs,
                                     int(_options.limits.computeThreads));
  _feed->setCodeBudget(_options.limits.computedCodes);
  _focus = std::make_unique<FocusService>(*_channels, *_feed, *_subscriptions, _options.limits);
  connect(_auth.get(), &AuthService::signedIn, _focus.get(),
          [focus = _focus.get()](ClientConnection *, qint64 personId) {
            focus->warmFavourites(personId);
          });

  _quoteHttp = std::make_unique<HttpServer>();
  _mediaHttp = std::make_unique<HttpServer>();
  const ServerLimits &l = _options.limits;
  const HttpServer::Limits httpLimits{int(l.httpConnections), int(l.httpConnectionsPerAddress),
                                      int(l.httpRequestMs), l.httpBodyBudgetBytes,
                                      int(l.tlsHandshakeMs)};
  _quoteHttp->setLimits(httpLimits);
  _mediaHttp->setLimits(httpLimits);
  ServiceContext context{*_channels, *_db,    *_accounts, *_subscriptions, *_clock,    *_market,
                         *_feed,     *_focus, _options,   *_quoteHttp,     *_mediaHttp};
  _contentServices = installContentServices(context, error);
  if (!_contentServices) return false;
  _marketServices = installMarketServices(context, error);
  if (!_marketServices) return false;

  const QHostAddress address(_options.listen);
  if (!_channels->listen(address, quint16(_options.port), sslConfig, error)) return false;
  if (!_quoteHttp->listen(address, quint16(_options.quotePort), nullptr, error)) return false;
  if (!_mediaHttp->listen(address, quint16(_options.mediaPort), &sslConfig, error)) return false;

  announceLine(QStringLiteral("pelloq-server listening wss://%1:%2")
                   .arg(_options.listen)
                   .arg(_channels->port()));
  announceLine(QStringLiteral("pelloq-server quotes http://%1:%2")
                   .arg(_options.listen)
                   .arg(_quoteHttp->port()));
  announceLine(QStringLiteral("pelloq-server ca %1").arg(_caPath));
  announceLine(QStringLiteral("pelloq-server demo phone=%1").arg(_options.demoPhone));
  announceLine(QStringLiteral("pelloq-server media %1").arg(_mediaHttp->baseUrl()));
  // The one time a generated password can be learnt; only its hash is kept.
  if (!generatedPassword.isEmpty())
    announceLine(QStringLiteral("pelloq-server demo password=%1").arg(generatedPassword));
  return true;
}

bool StandInServer::_ensureDemoAccount(QString *generatedPassword, QString *error) {
  // An existing account is left untouched, so a changed demo password option has no effect on it.
  if (_accounts->findByPhone(_options.demoPhone)) return true;
  QString password = _options.demoPassword;
  // An unset and an empty variable both read as empty, and both lead to a generated password.
  if (password.isEmpty()) password = qEnvironmentVariable("PELLOQ_DEMO_PASSWORD");
  const bool generated = password.isEmpty();
  if (generated) {
    // 31 characters, without the look-alikes i, l, o, 0 and 1; twelve draws give about 59 bits.
    static const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    for (int i = 0; i < 12; ++i)
      password += alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))];
  }
  const qint64 id =
      _accounts->create(_options.demoPhone, password, QDate::currentDate().addYears(1));
  // An id of 0 means that no account was created.
  if (id == 0) {
    *error = QStringLiteral("cannot create the demo account");
    return false;
  }
  _accounts->setMembership(id, QDate::currentDate().addYears(1), 1);
  // Only a made-up password is handed back for printing; one that was configured is not echoed.
  if (generated) *generatedPassword = password;
  pq::logLine(QStringLiteral("[server] demo account created"));
  return true;
}

void StandInServer::stop() {
  // 1001 is the WebSocket code for "going away". It has to go out while the channel server still
  // exists; each reset below then releases an object before the ones it was given.
  if (_channels) _channels->closeAll(1001, QStringLiteral("server stopping"));
  _marketServices.reset();
  _contentServices.reset();
  _mediaHttp.reset();
  _quoteHttp.reset();
  _focus.reset();
  _auth.reset();
  _channels.reset();
  _feed.reset();
  _market.reset();
  _clock.reset();
  _subscriptions.reset();
  _accounts.reset();
  if (_db) _db->close();
  _db.reset();
}

}  // namespace pqs
