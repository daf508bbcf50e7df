#pragma once

#include "wire/version.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace pqs {

// What the stand-in allows one client, address or phone, against hostile and
// careless peers. The defaults are the service's; `--limit NAME=VALUE` changes
// one, so tests need not wait minutes for a time-out.
struct ServerLimits {
  qint64 tlsHandshakeMs = 10000;  // TLS and WebSocket handshake, each
  qint64 maxHandshakes = 4096;    // connections still handshaking; the oldest yields
  qint64 smsCodesPerPhoneHour = 5;
  qint64 smsCodesPerConnection = 10;
  qint64 smsGuessesPerPhoneHour = 10;  // wrong SMS codes, whichever code they were for
  qint64 passwordFailures = 5;         // wrong passwords in a row before a phone is locked
  qint64 lockoutSeconds = 900;
  qint64 computeThreads = 2;           // workers computing structures
  qint64 focusLoadsPerConnection = 4;  // codes one connection may have loading at once
  qint64 focusWaitMs = 250;   // how long "FocusCode" waits for a computation before "正在加载"
  qint64 computedCodes = 40;  // codes whose structures are kept; the least recently focused go
  qint64 maxUnsentBytes = 2LL << 20;    // focus answers "正在加载" while more waits unsent
  qint64 maxBacklogBytes = 64LL << 20;  // a connection that lets more pile up is closed
  qint64 deferredPerConnection = 4;     // requests waiting for a computation, per connection
  qint64 httpConnections = 128;         // quote and media servers, each
  qint64 httpConnectionsPerAddress = 16;
  qint64 httpRequestMs = 30000;                     // to receive a whole request
  qint64 httpBodyBudgetBytes = 64LL * 1024 * 1024;  // bodies in progress, per server
};

// The stand-in's command line; names and defaults are a stable contract that
// tests and scripts rely on.
struct ServerOptions {
  enum class Compression { Raw, Zlib, None };

  QString listen = QStringLiteral("127.0.0.1");
  bool allowRemote = false;
  int port = 9443;
  int quotePort = 9480;
  // HTTPS for uploaded pictures and videos; 0 picks a free port (the server
  // hands out full addresses, so clients never need to know it).
  int mediaPort = 0;
  QString dataDir;
  quint64 seed = 20240601;
  double speed = 1.0;
  QDateTime marketTime;  // market time at start (China local); invalid: now, or the data's end
  QString marketData;    // the trader's own market data folder; empty: the synthetic market
  int chunkSize = 65536;
  Compression compression = Compression::Raw;
  int warmupMs = 0;
  QString demoPhone = QStringLiteral("13800000000");
  QString demoPassword;  // empty: PELLOQ_DEMO_PASSWORD, else generated once

  // What the "GetVersion" push announces, so tests can show the client an
  // update, a forced update or a bare protocol version text.
  QString announceAppVersion = pq::kAppVersion;
  QString announceMinVersion = QStringLiteral("2.0.0");
  QString announceProtocol;  // non-empty: sent as the plain text body instead
  bool forceUpdate = false;
  bool requireInviteCode = false;
  int smsResendSeconds = 60;  // least time between two SMS codes to one phone
  ServerLimits limits;
};

struct ServerOptionsResult {
  bool ok = true;
  bool help = false;  // print `message` (usage or version line) and exit 0
  QString message;
  ServerOptions options;
  QStringList positional;
};

ServerOptionsResult parseServerOptions(const QStringList &arguments);
// Sets one limit from "NAME=VALUE"; false for an unknown name or a bad value.
bool setServerLimit(ServerLimits &limits, const QString &assignment);
// The names `--limit` accepts, with their current values.
QStringList serverLimitNames(const ServerLimits &limits);
QString serverUsage();

}  // namespace pqs
