#include "core/client_settings.h"
#include "core/storage/private_files.h"
#include "core/storage/storage_service.h"
#include "data/quotes/exchange_time.h"
#include "data/socket/socket_client.h"
#include "ui/app/app_registry.h"
#include "ui/app/app_routes.h"
#include "ui/app/qt_chinese_texts.h"
#include "ui/app/skelda_app.h"
#include "ui/theme/app_brand.h"
#include "ui/video/video_rules.h"
#include "ui/widgets/pq_logo.h"
#include "wire/log.h"
#include "wire/version.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <qcoro/qcorotask.h>

#include <cstdio>

int main(int argc, char *argv[]) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const auto parsed = pq::parseClientSettings(args, QProcessEnvironment::systemEnvironment());
  if (parsed.outcome != pq::ClientSettingsResult::Outcome::Run) {
    std::fputs(qPrintable(parsed.message + QLatin1Char('\n')), parsed.exitCode() ? stderr : stdout);
    return parsed.exitCode();
  }
  if (!parsed.positional.isEmpty()) {
    std::fprintf(stderr, "Unexpected argument: %s\nTry --help.\n",
                 qPrintable(parsed.positional.first()));
    return 2;
  }
  pq::setClientSettings(parsed.settings);
  pq::preparePrivateFolder(parsed.settings.dataDir);
  pq::logToFile(parsed.settings.logFilePath());
  if (!parsed.settings.marketTime.isEmpty())
    pq::startExchangeClockAt(QDateTime::fromString(parsed.settings.marketTime, Qt::ISODate));

  QApplication app(argc, argv);
  // The name is also the X11 window class (the desktop entry's
  // StartupWMClass); the desktop file name is the Wayland application id.
  QApplication::setApplicationName(pq::appBrandName);
  QApplication::setApplicationVersion(pq::kAppVersion);
  QGuiApplication::setDesktopFileName(QStringLiteral("pelloq"));
  QApplication::setWindowIcon(pq::pqLogoIcon());
  const auto qtTexts = pq::installQtChineseTexts();
  pq::logLine(QStringLiteral("[App] start, server %1").arg(parsed.settings.server));
  pq::initVideoPlayer(QCoro::waitFor(pq::shouldUseHarmonyCompatibleVideoBackend()));

  // The saved session must be readable before the first connection opens.
  QCoro::waitFor(pq::StorageService::init());
  pq::SocketClient::instance().configureSessionMode();

  pq::AppRegistry registry(pq::buildAppRouteTable, {.initialLocation = parsed.settings.route});
  pq::SkeldaApp root(registry);
  root.show();
  return app.exec();
}
