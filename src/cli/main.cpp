// pelloq-cli: the client's libraries and settings without a window, for
// scripts and end-to-end checks.
#include "cli/cli_api.h"
#include "cli/cli_focus.h"
#include "cli/cli_output.h"
#include "cli/cli_quote.h"
#include "cli/cli_render.h"
#include "cli/cli_render_page.h"
#include "cli/cli_session.h"
#include "core/client_settings.h"
#include "core/storage/private_files.h"
#include "core/storage/storage_service.h"
#include "data/api/api_service.h"
#include "data/quotes/quote_service.h"
#include "data/socket/socket_client.h"
#include "wire/log.h"
#include "wire/version.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace {

// Each command's usage lines; the whole usage is made of them.
struct CommandUsage {
  const char *name;
  const char *text;
};
// Usage text only: run() picks the command by its own comparisons, so a new command needs a row
// here and a branch there.
const CommandUsage kCommands[] = {
    {"login",
     "  login PHONE           sign in and keep the session (password from PELLOQ_PASSWORD)\n"},
    {"focus",
     "  focus CODE... [--watch SECONDS]\n"
     "                        focus the codes in turn as the chart screen does and\n"
     "                        summarise each level; --watch then prints a level's line\n"
     "                        whenever the last code's last bar changes\n"},
    {"render",
     "  render CODE --level L --out FILE.png [--size 1600x900] [--theme dark|light]\n"
     "         [--visible N] [--layers bi,zs,gap,grid,higher,lower|none] [--sub macd|vol]\n"
     "         [--ma 5,10,20]   draw a level's chart as the client does\n"
     "  render CODE --page --out FILE.png [--size 1440x900] [--theme dark|light]\n"
     "         [--period P] [--dual none|horizontal|vertical]\n"
     "                        draw the whole K-line screen as the client shows it\n"},
    {"api", "  api OPERATION [ARG]   call one request and print its result as JSON\n"},
    {"quote",
     "  quote CODE...         one line per code from one quote request (no sign-in;\n"
     "                        --quote-url); exit 1 when the service cannot be reached\n"},
};

// Runs while kUsage is initialised, before main; kCommands holds only pointers to literals, so it
// is ready by then.
QString commandsUsage() {
  QString out;
  for (const CommandUsage &c : kCommands) out += QString::fromUtf8(c.text);
  return out;
}

const QString kUsage =
    QStringLiteral("Usage: pelloq-cli [options] COMMAND [ARG...]\nCommands:\n") + commandsUsage();

// "COMMAND --help": that command's usage; nullopt for an unknown command.
std::optional<QString> commandUsage(const QString &name) {
  for (const CommandUsage &c : kCommands) {
    if (name != QLatin1String(c.name)) continue;
    // trimmed() takes off the row's outer indent and last line end, so the login row reads "Usage:
    // pelloq-cli [options] login PHONE ..."; inner lines keep their indent.
    QString text =
        QStringLiteral("Usage: pelloq-cli [options] ") + QString::fromUtf8(c.text).trimmed();
    if (name == QLatin1String("api"))
      text += QStringLiteral("\nOperations:\n") + pq::cli::apiUsage();
    return text;
  }
  return std::nullopt;
}

// Where the command's name stands among the arguments: after the client's
// options and their values; -1 when there is none.
qsizetype commandIndex(const QStringList &args) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString &a = args.at(i);
    // The word after "--" is the command whatever it looks like; a "--" at the very end leaves
    // none.
    if (a == QLatin1String("--")) return i + 1 < args.size() ? i + 1 : -1;
    if (a.startsWith(QLatin1Char('-'))) {
      // The settings options all take a value, so one written without '=' claims the next word.
      if (!a.contains(QLatin1Char('='))) ++i;  // the option's value
      continue;
    }
    return i;
  }
  return -1;
}

// Picks the command by name and number of arguments. focus and render parse their options before
// restoring the session, so a mistyped option ends the run without a sign-in.
QCoro::Task<int> run(QStringList command) {
  auto &client = pq::SocketClient::instance();
  // value(0) of an empty list is an empty text, which matches no command and ends in the usage
  // branch.
  const QString name = command.value(0);
  const QStringList args = command.mid(1);
  // Kept when no branch matches, as with login without a phone: the same 2 that a bad settings
  // option gives.
  int code = 2;
  if (name == QLatin1String("login") && args.size() == 1) {
    auto task = pq::cli::runLogin(client, args.at(0), pq::clientSettings().dataDir);
    code = co_await task;
  } else if (name == QLatin1String("focus") && !args.isEmpty()) {
    const auto parsed = pq::cli::parseFocusOptions(args);
    if (const auto *error = std::get_if<QString>(&parsed)) {
      pq::cli::printErr(*error);
      co_return 2;
    }
    auto restoring = pq::cli::restoreSession(client);
    if (!co_await restoring) co_return 1;
    auto task = pq::cli::runFocus(client, std::get<pq::cli::FocusOptions>(parsed),
                                  std::chrono::seconds(60));
    code = co_await task;
  } else if (name == QLatin1String("render")) {
    const auto parsed = pq::cli::parseRenderOptions(args);
    if (const auto *error = std::get_if<QString>(&parsed)) {
      pq::cli::printErr(*error);
      co_return 1;
    }
    auto restoring = pq::cli::restoreSession(client);
    if (!co_await restoring) co_return 1;
    // A reference into parsed, which lives in this coroutine's frame and so stays valid across the
    // awaits below.
    const auto &options = std::get<pq::cli::RenderOptions>(parsed);
    if (options.page) {
      auto task = pq::cli::runRenderPage(client, options, std::chrono::seconds(60));
      code = co_await task;
    } else {
      auto task = pq::cli::runRender(client, options, std::chrono::seconds(60));
      code = co_await task;
    }
  } else if (name == QLatin1String("quote") && !args.isEmpty()) {
    // No session is restored for quotes; the object stays in the coroutine's frame until its task
    // is done.
    pq::QuoteService quotes{QUrl(pq::clientSettings().quoteUrl)};
    auto task = pq::cli::runQuote(quotes, args);
    code = co_await task;
  } else if (name == QLatin1String("api") && !args.isEmpty()) {
    auto restoring = pq::cli::restoreSession(client);
    if (!co_await restoring) co_return 1;
    pq::ApiService api(client);
    auto task = pq::cli::runApiCommand(api, args, std::chrono::seconds(120));
    code = co_await task;
  } else {
    pq::cli::printErr(kUsage + QStringLiteral("\nOperations of api:\n") + pq::cli::apiUsage());
  }
  client.disconnect();
  co_return code;
}

// The options after `render` and `focus` are their own (--level, --watch,
// ...), not the client's settings: mark where the client's options end.
QStringList withRenderOptionsApart(QStringList args) {
  // render CODE --level L becomes -- render CODE --level L, and parseClientSettings then hands
  // over everything from render on as positional words. Without the mark it would reject --level
  // as an unknown option.
  const qsizetype i = commandIndex(args);
  // A mark typed by the user is not doubled: the second one would become the first positional word
  // and hide the command.
  if (i > 0 && args.at(i - 1) != QLatin1String("--") &&
      (args.at(i) == QLatin1String("render") || args.at(i) == QLatin1String("focus")))
    args.insert(i, QStringLiteral("--"));
  return args;
}

}  // namespace

int main(int argc, char *argv[]) {
  QStringList args;
  // argv[0] stays in, as commandIndex() and parseClientSettings() both start at index 1.
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  // "COMMAND --help" answers before anything starts (and never signs in as "--help").
  if (const qsizetype at = commandIndex(args); at > 0) {
    const QStringList rest = args.mid(at + 1);
    if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))) {
      // An unknown command falls through to the settings parser, where a --help ahead of any "--"
      // gives the whole list.
      if (const auto usage = commandUsage(args.at(at))) {
        pq::cli::printOut(*usage);
        return 0;
      }
    }
  }
  args = withRenderOptionsApart(args);
  const auto parsed = pq::parseClientSettings(args, QProcessEnvironment::systemEnvironment(),
                                              kUsage, pq::ClientSettingsUse::commandLine);
  // Help goes to standard output with code 0, an error to standard error with code 2.
  if (parsed.outcome != pq::ClientSettingsResult::Outcome::Run) {
    (parsed.exitCode() ? pq::cli::printErr : pq::cli::printOut)(parsed.message);
    return parsed.exitCode();
  }
  // Must come before run(), which reads the data folder and the quote address from the process
  // settings.
  pq::setClientSettings(parsed.settings);
  // Standard error carries only what the user must read; the log goes to its file.
  pq::setLogSink({});
  // The log file's path lies under this folder, so the folder is prepared first.
  pq::preparePrivateFolder(parsed.settings.dataDir);
  pq::logToFile(parsed.settings.logFilePath());

  // Drawing a chart needs fonts, so a GUI application, but never a screen.
  const bool drawing = parsed.positional.value(0) == QLatin1String("render");
  // Set before the application object exists, because Qt picks its platform plugin while
  // constructing it; a value already in the environment wins.
  if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // The whole screen is drawn by its widgets.
  std::unique_ptr<QCoreApplication> app = drawing ? std::make_unique<QApplication>(argc, argv)
                                                  : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Pelloq"));
  QCoreApplication::setApplicationVersion(pq::kAppVersion);

  // Same order as the client: settings, the preference store, then the client.
  QCoro::waitFor(pq::StorageService::init());
  // waitFor() runs an event loop until the coroutine ends, so no exec() call is needed, but the
  // application object must already exist.
  const int code = QCoro::waitFor(run(parsed.positional));
  pq::StorageService::close();
  return code;
}
