#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace pq {

// Where the client connects and keeps its files. Each value comes from its
// command-line option, else its environment variable, else the build default.
struct ClientSettings {
  QString server;      // wss://host:port; the channel paths are fixed
  QString caFile;      // extra CA trusted besides the system store
  QString quoteUrl;    // base address of the public quote service
  QString dataDir;     // preferences, token fallback, logs
  QString route;       // route opened at start, e.g. /kline?code=sh600519
  QString mediaUrl;    // https base address of the picture store (uploaded pictures)
  QString marketTime;  // development: exchange clock's China time at start; empty: real time

  QUrl controlUrl() const;  // server + "/ws"
  QUrl dataUrl() const;     // server + "/data"
  QString logFilePath() const;
};

struct ClientSettingsResult {
  enum class Outcome { Run, Help, Version, Error };
  Outcome outcome = Outcome::Run;
  ClientSettings settings;
  QStringList positional;  // arguments left after the options (for tools)
  QString message;         // help, version or error text
  int exitCode() const { return outcome == Outcome::Error ? 2 : 0; }
};

// The window's options, or only those that mean something without one.
enum class ClientSettingsUse { window, commandLine };

// Parses the settings options from argv (argv[0] included). Unknown options
// are an error (exit code 2); --help gives the option list, --version the
// version line of the program argv[0] names.
ClientSettingsResult parseClientSettings(const QStringList &arguments,
                                         const QProcessEnvironment &env,
                                         const QString &usageLine = {},
                                         ClientSettingsUse use = ClientSettingsUse::window);

// The settings of this process, set once at start.
const ClientSettings &clientSettings();
void setClientSettings(const ClientSettings &settings);

}  // namespace pq
