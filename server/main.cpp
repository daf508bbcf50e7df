#include "server/app/admin_command.h"
#include "server/app/server_options.h"
#include "server/app/stand_in_server.h"
#include "server/services/text_safety.h"
#include "wire/log.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

int gSignalFd[2] = {-1, -1};

void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] auto n = ::write(gSignalFd[1], &c, 1);
}

}  // namespace

int main(int argc, char *argv[]) {
  // Pictures (image codes) are drawn with fonts, which needs a GUI
  // application; the stand-in never shows a window.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Clients choose much of what is logged: nothing they send may end a line
  // early or start a forged one.
  pq::setLogSink([](const QString &line) {
    const QByteArray bytes = pqs::escapeForLog(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  });
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1 && arguments[1] == QLatin1String("admin"))
    return pqs::runAdminCommand(arguments.mid(2));
  const auto parsed = pqs::parseServerOptions(arguments);
  if (parsed.help) {
    std::fputs(qPrintable(parsed.message), stdout);
    return 0;
  }
  if (!parsed.ok) {
    std::fprintf(stderr, "%s\n%s", qPrintable(parsed.message), qPrintable(pqs::serverUsage()));
    return 2;
  }

  // Every client holds a descriptor; a few hundred idle ones must not use up
  // a small soft limit while the hard limit allows more.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  // SIGINT/SIGTERM end the event loop through a self-pipe, so shutdown runs
  // as ordinary code on the main thread.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFd) != 0) return 1;
  QSocketNotifier notifier(gSignalFd[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
    char c;
    [[maybe_unused]] auto n = ::read(gSignalFd[0], &c, 1);
    pq::logLine(QStringLiteral("[server] stopping"));
    QCoreApplication::quit();
  });
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  pqs::StandInServer server(parsed.options);
  QString error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "pelloq-server: %s\n", qPrintable(error));
    return 1;
  }
  const int rc = app.exec();
  server.stop();
  return rc;
}
