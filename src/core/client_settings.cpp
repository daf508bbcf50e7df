#include "core/client_settings.h"

#include "build_config.h"
#include "wire/version.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace pq {
namespace {

struct OptionSpec {
  const char *name;
  const char *env;
  const char *builtIn;
  const char *help;
  QString ClientSettings::*field;
  bool windowOnly = false;  // means nothing without a window
};

const OptionSpec kOptions[] = {
    {"server", "PELLOQ_SERVER", PELLOQ_DEFAULT_SERVER,
     "Server address, wss://host:port (channels at /ws and /data)", &ClientSettings::server},
    {"ca-file", "PELLOQ_CA_FILE", PELLOQ_DEFAULT_CA_FILE,
     "CA certificate (PEM) trusted in addition to the system store", &ClientSettings::caFile},
    {"quote-url", "PELLOQ_QUOTE_URL", PELLOQ_DEFAULT_QUOTE_URL,
     "Base address of the public quote service", &ClientSettings::quoteUrl},
    {"data-dir", "PELLOQ_DATA_DIR", PELLOQ_DEFAULT_DATA_DIR,
     "Folder for preferences, the session fallback file and logs", &ClientSettings::dataDir},
    {"route", "PELLOQ_ROUTE", PELLOQ_DEFAULT_ROUTE,
     "Route opened at start, e.g. /kline?code=sh600519", &ClientSettings::route, true},
    {"media-url", "PELLOQ_MEDIA_URL", PELLOQ_DEFAULT_MEDIA_URL,
     "Base address (https) of the picture store that serves uploaded pictures",
     &ClientSettings::mediaUrl},
    {"market-time", "PELLOQ_MARKET_TIME", "",
     "Development: the exchange clock starts at this China time (YYYY-MM-DDTHH:MM:SS) and runs on,"
     " to match a stand-in started with the same --market-time",
     &ClientSettings::marketTime, true},
};

QString defaultDataDir() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/pelloq");
}

bool offered(const OptionSpec &o, ClientSettingsUse use) {
  return use == ClientSettingsUse::window || !o.windowOnly;
}

QString helpText(const QString &usageLine, ClientSettingsUse use) {
  QString text = usageLine.isEmpty() ? QStringLiteral("Usage: pelloq [options]\n")
                                     : usageLine + QLatin1Char('\n');
  text += QStringLiteral("\nOptions (each also read from its environment variable):\n");
  for (const auto &o : kOptions) {
    if (!offered(o, use)) continue;
    text += QStringLiteral("  --%1 VALUE  [%2]\n      %3\n")
                .arg(QLatin1String(o.name), QLatin1String(o.env), QLatin1String(o.help));
  }
  text += QStringLiteral("  --version\n      Show the version and build number\n");
  text += QStringLiteral("  --help\n      Show this list\n");
  return text;
}

QString trimmedServer(QString s) {
  while (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

ClientSettings &current() {
  static ClientSettings s;
  return s;
}

}  // namespace

QUrl ClientSettings::controlUrl() const {
  return QUrl(trimmedServer(server) + QStringLiteral("/ws"));
}

QUrl ClientSettings::dataUrl() const {
  return QUrl(trimmedServer(server) + QStringLiteral("/data"));
}

QString ClientSettings::logFilePath() const {
  return dataDir + QStringLiteral("/logs/pelloq.log");
}

ClientSettingsResult parseClientSettings(const QStringList &arguments,
                                         const QProcessEnvironment &env, const QString &usageLine,
                                         ClientSettingsUse use) {
  ClientSettingsResult result;
  for (const auto &o : kOptions) {
    const QString fromEnv = env.value(QLatin1String(o.env));
    result.settings.*o.field = fromEnv.isEmpty() ? QString::fromUtf8(o.builtIn) : fromEnv;
  }

  auto fail = [&](const QString &message) {
    result.outcome = ClientSettingsResult::Outcome::Error;
    result.message = message + QStringLiteral("\nTry --help.");
    return result;
  };

  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString &arg = arguments[i];
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      result.outcome = ClientSettingsResult::Outcome::Help;
      result.message = helpText(usageLine, use);
      return result;
    }
    if (arg == QLatin1String("--version")) {
      result.outcome = ClientSettingsResult::Outcome::Version;
      result.message = versionLine(QFileInfo(arguments.first()).fileName());
      return result;
    }
    if (arg == QLatin1String("--")) {
      result.positional += arguments.mid(i + 1);
      break;
    }
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
      result.positional << arg;
      continue;
    }
    QString name = arg.startsWith(QLatin1String("--")) ? arg.mid(2) : QString();
    QString value;
    bool hasValue = false;
    if (const auto eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
      value = name.mid(eq + 1);
      name.truncate(eq);
      hasValue = true;
    }
    const OptionSpec *matched = nullptr;
    for (const auto &o : kOptions)
      if (name == QLatin1String(o.name) && offered(o, use)) matched = &o;
    if (!matched) return fail(QStringLiteral("Unknown option: %1").arg(arg));
    if (!hasValue) {
      if (i + 1 >= arguments.size())
        return fail(QStringLiteral("Option --%1 needs a value").arg(name));
      value = arguments[++i];
    }
    result.settings.*matched->field = value;
  }

  if (!result.settings.marketTime.isEmpty() &&
      !QDateTime::fromString(result.settings.marketTime, Qt::ISODate).isValid())
    return fail(QStringLiteral("Option --market-time needs YYYY-MM-DDTHH:MM:SS, not %1")
                    .arg(result.settings.marketTime));
  if (result.settings.dataDir.isEmpty()) result.settings.dataDir = defaultDataDir();
  result.settings.dataDir = QDir(result.settings.dataDir).absolutePath();
  if (!result.settings.caFile.isEmpty())
    result.settings.caFile = QFileInfo(result.settings.caFile).absoluteFilePath();
  return result;
}

const ClientSettings &clientSettings() {
  return current();
}

void setClientSettings(const ClientSettings &settings) {
  current() = settings;
}

}  // namespace pq
