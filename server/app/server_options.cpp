#include "server/app/server_options.h"

#include "server/market/exchange_calendar.h"

#include <QDir>
#include <QStandardPaths>

namespace pqs {
namespace {

// Pairs an option name with a pointer to the member it sets, which lets one loop read or write
// whichever limit is meant. The fields must be qint64 for this to compile.
struct LimitName {
  const char *name;
  qint64 ServerLimits::*field;
};

const LimitName kLimitNames[] = {
    {"tls-handshake-ms", &ServerLimits::tlsHandshakeMs},
    {"max-handshakes", &ServerLimits::maxHandshakes},
    {"sms-codes-per-phone-hour", &ServerLimits::smsCodesPerPhoneHour},
    {"sms-codes-per-connection", &ServerLimits::smsCodesPerConnection},
    {"sms-guesses-per-phone-hour", &ServerLimits::smsGuessesPerPhoneHour},
    {"password-failures", &ServerLimits::passwordFailures},
    {"lockout-seconds", &ServerLimits::lockoutSeconds},
    {"compute-threads", &ServerLimits::computeThreads},
    {"focus-loads-per-connection", &ServerLimits::focusLoadsPerConnection},
    {"focus-wait-ms", &ServerLimits::focusWaitMs},
    {"computed-codes", &ServerLimits::computedCodes},
    {"max-unsent-bytes", &ServerLimits::maxUnsentBytes},
    {"max-backlog-bytes", &ServerLimits::maxBacklogBytes},
    {"deferred-per-connection", &ServerLimits::deferredPerConnection},
    {"http-connections", &ServerLimits::httpConnections},
    {"http-connections-per-address", &ServerLimits::httpConnectionsPerAddress},
    {"http-request-ms", &ServerLimits::httpRequestMs},
    {"http-body-budget-bytes", &ServerLimits::httpBodyBudgetBytes},
};

}  // namespace

// Takes NAME=VALUE and returns false, with the limits left as they were, if the form, the number
// or the name is wrong.
bool setServerLimit(ServerLimits &limits, const QString &assignment) {
  const qsizetype eq = assignment.indexOf(QLatin1Char('='));
  // Covers both a missing sign (-1) and an empty name (0). For "max-handshakes=50" the position is
  // 14, so the name is the first 14 characters and the value is what follows the sign.
  if (eq <= 0) return false;
  const QString name = assignment.left(eq).trimmed();
  bool ok = false;
  const qint64 value = assignment.mid(eq + 1).trimmed().toLongLong(&ok);
  // Zero is accepted as a value; only negative numbers are refused.
  if (!ok || value < 0) return false;
  for (const auto &l : kLimitNames) {
    if (name == QLatin1String(l.name)) {
      // The member access binds tighter than the pointer-to-member operator, so this reads as
      // limits.*(l.field).
      limits.*l.field = value;
      return true;
    }
  }
  return false;
}

QStringList serverLimitNames(const ServerLimits &limits) {
  QStringList out;
  for (const auto &l : kLimitNames)
    out << QStringLiteral("%1=%2").arg(QLatin1String(l.name)).arg(limits.*l.field);
  return out;
}

QString serverUsage() {
  const QString options = QStringLiteral(
      "Usage: pelloq-server [--listen ADDR] [--allow-remote] [--port N] [--quote-port N]\n"
      "                     [--media-port N]\n"
      "                     [--data-dir DIR] [--seed N] [--speed X] [--chunk-size BYTES]\n"
      "                     [--compression raw|zlib|none] [--warmup-ms N]\n"
      "                     [--demo-phone PHONE] [--demo-password PASSWORD]\n"
      "                     [--announce-app-version V] [--announce-min-version V]\n"
      "                     [--announce-protocol TEXT] [--force-update] [--require-invite-code]\n"
      "                     [--market-time YYYY-MM-DDTHH:MM:SS] [--market-data DIR]\n"
      "                     [--sms-resend-seconds N]\n"
      "                     [--limit NAME=VALUE]...\n"
      "       pelloq-server --version | --help\n");
  return options + QStringLiteral("Limits and their defaults: ") +
         serverLimitNames(ServerLimits()).join(QStringLiteral(", ")) + QLatin1Char('\n');
}

ServerOptionsResult parseServerOptions(const QStringList &arguments) {
  ServerOptionsResult r;
  auto fail = [&](const QString &m) {
    r.ok = false;
    r.message = m;
    return r;
  };
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QString arg = arguments[i];
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      r.help = true;
      r.message = serverUsage();
      return r;
    }
    if (arg == QLatin1String("--version")) {
      r.help = true;
      r.message = pq::versionLine(QStringLiteral("pelloq-server")) + QLatin1Char('\n');
      return r;
    }
    if (arg == QLatin1String("--allow-remote")) {
      r.options.allowRemote = true;
      continue;
    }
    if (arg == QLatin1String("--force-update")) {
      r.options.forceUpdate = true;
      continue;
    }
    if (arg == QLatin1String("--require-invite-code")) {
      r.options.requireInviteCode = true;
      continue;
    }
    if (!arg.startsWith(QLatin1String("--"))) {
      r.positional << arg;
      continue;
    }
    QString value;
    if (const auto eq = arg.indexOf(QLatin1Char('=')); eq >= 0) {
      value = arg.mid(eq + 1);
      arg.truncate(eq);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return fail(QStringLiteral("Option %1 needs a value").arg(arg));
    }
    bool ok = true;
    auto &o = r.options;
    if (arg == QLatin1String("--listen"))
      o.listen = value;
    else if (arg == QLatin1String("--port"))
      o.port = value.toInt(&ok);
    else if (arg == QLatin1String("--quote-port"))
      o.quotePort = value.toInt(&ok);
    else if (arg == QLatin1String("--media-port"))
      o.mediaPort = value.toInt(&ok);
    else if (arg == QLatin1String("--data-dir"))
      o.dataDir = value;
    else if (arg == QLatin1String("--market-data"))
      o.marketData = value;
    else if (arg == QLatin1String("--seed"))
      o.seed = value.toULongLong(&ok);
    else if (arg == QLatin1String("--speed"))
      o.speed = value.toDouble(&ok);
    else if (arg == QLatin1String("--market-time")) {
      o.marketTime = QDateTime::fromString(value, Qt::ISODate);
      o.marketTime.setTimeSpec(Qt::UTC);
      ok = o.marketTime.isValid();
      if (ok && (o.marketTime.date() < ExchangeCalendar::origin() ||
                 o.marketTime.date() > ExchangeCalendar::horizon()))
        return fail(QStringLiteral("--market-time must lie between %1 and %2")
                        .arg(ExchangeCalendar::origin().toString(Qt::ISODate),
                             ExchangeCalendar::horizon().toString(Qt::ISODate)));
    } else if (arg == QLatin1String("--chunk-size"))
      o.chunkSize = value.toInt(&ok);
    else if (arg == QLatin1String("--warmup-ms"))
      o.warmupMs = value.toInt(&ok);
    else if (arg == QLatin1String("--demo-phone"))
      o.demoPhone = value;
    else if (arg == QLatin1String("--demo-password"))
      o.demoPassword = value;
    else if (arg == QLatin1String("--announce-app-version"))
      o.announceAppVersion = value;
    else if (arg == QLatin1String("--announce-min-version"))
      o.announceMinVersion = value;
    else if (arg == QLatin1String("--announce-protocol"))
      o.announceProtocol = value;
    else if (arg == QLatin1String("--sms-resend-seconds"))
      o.smsResendSeconds = value.toInt(&ok);
    else if (arg == QLatin1String("--limit"))
      ok = setServerLimit(o.limits, value);
    else if (arg == QLatin1String("--compression")) {
      if (value == QLatin1String("raw"))
        o.compression = ServerOptions::Compression::Raw;
      else if (value == QLatin1String("zlib"))
        o.compression = ServerOptions::Compression::Zlib;
      else if (value == QLatin1String("none"))
        o.compression = ServerOptions::Compression::None;
      else
        ok = false;
    } else {
      return fail(QStringLiteral("Unknown option: %1").arg(arg));
    }
    if (!ok) return fail(QStringLiteral("Bad value for %1: %2").arg(arg, value));
  }
  auto &o = r.options;
  if (o.port < 0 || o.port > 65535 || o.quotePort < 0 || o.quotePort > 65535 || o.mediaPort < 0 ||
      o.mediaPort > 65535)
    return fail(QStringLiteral("Ports must be between 0 and 65535"));
  if (o.chunkSize < 1) return fail(QStringLiteral("--chunk-size must be at least 1"));
  if (o.speed <= 0) return fail(QStringLiteral("--speed must be positive"));
  if (o.warmupMs < 0) return fail(QStringLiteral("--warmup-ms must not be negative"));
  if (o.smsResendSeconds < 0)
    return fail(QStringLiteral("--sms-resend-seconds must not be negative"));
  const QHostAddress address(o.listen);
  if (address.isNull()) return fail(QStringLiteral("--listen needs an IP address"));
  if (!address.isLoopback() && !o.allowRemote)
    return fail(QStringLiteral("Refusing to listen on %1 without --allow-remote").arg(o.listen));
  if (o.dataDir.isEmpty())
    o.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/pelloq-server");
  o.dataDir = QDir(o.dataDir).absolutePath();
  return r;
}

}  // namespace pqs
