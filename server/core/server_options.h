#pragma once

#include "wire/version.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace pqs {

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
  QDateTime marketTime;  // market time at start (China local); invalid: now
  int chunkSize = 65536;
  Compression compression = Compression::Raw;
  int warmupMs = 1500;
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
};

struct ServerOptionsResult {
  bool ok = true;
  bool help = false;
  QString message;
  ServerOptions options;
  QStringList positional;
};

ServerOptionsResult parseServerOptions(const QStringList &arguments);
QString serverUsage();

}  // namespace pqs
