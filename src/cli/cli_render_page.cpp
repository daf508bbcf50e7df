#include "cli/cli_render_page.h"

#include "cli/cli_output.h"
#include "core/client_settings.h"
#include "core/storage/storage_service.h"
#include "data/quotes/quote_service.h"
#include "data/socket/user_facing_error.h"
#include "data/store/code_forms.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_view_settings.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"

#include <QDeadlineTimer>
#include <QSaveFile>
#include <QUrl>

#include <qcoro/qcorotimer.h>
#include <boost/json/serialize.hpp>

namespace pq::cli {
namespace {

// Quotes and the profile arrive after the bars; this long is left for them.
constexpr std::chrono::milliseconds kSettle{1500};

DualViewMode dualMode(const QString &text) {
  if (text == QLatin1String("horizontal")) return DualViewMode::horizontal;
  if (text == QLatin1String("vertical")) return DualViewMode::vertical;
  return DualViewMode::none;
}

QCoro::Task<void> setTheme(bool light) {
  auto setting = ClientThemeController::instance().setLight(light);
  co_await setting;
  applyAppTheme(buildAppTheme(light ? Brightness::light : Brightness::dark));
}

}  // namespace

QCoro::Task<int> runRenderPage(SocketClient &client, RenderOptions options,
                               std::chrono::milliseconds dataWait) {
  // The screen shows at once what the store holds: a stock's stream comes in
  // first (a futures code loads through the screen's own queries).
  QSaveFile file(options.out);
  if (!co_await claimOutputAndFocus(client, file, options.code, !isFuturesCode(options.code),
                                    dataWait))
    co_return 1;

  // The screen saves its view and the theme is the trader's: put both back after.
  ClientThemeController &theme = ClientThemeController::instance();
  theme.restore();
  const bool wasLight = theme.isLight();
  const auto savedView = KLineViewSettings::load();
  auto themed = setTheme(options.light);
  co_await themed;

  QuoteService quotes{QUrl(clientSettings().quoteUrl)};
  // The day quote completes a stock's screen; without a quote service there
  // is none to wait for, and the page is drawn without it.
  bool dayQuoteExpected = !isFuturesCode(options.code);
  if (dayQuoteExpected) {
    const QString serverCode = ensureServerCode(options.code).toLower();
    try {
      auto asking = quotes.fetchQuotes({serverCode});
      const QuoteService::Quotes known = co_await asking;
      if (!known.contains(serverCode)) {
        printErr(QStringLiteral("the quote service has no quote of %1: drawn without the day quote")
                     .arg(options.code));
        dayQuoteExpected = false;
      }
    } catch (const std::exception &e) {
      printErr(QStringLiteral("cannot reach the quote service at %1 (%2): drawn without the day "
                              "quote")
                   .arg(clientSettings().quoteUrl, errorText(e)));
      dayQuoteExpected = false;
    }
  }
  KLinePageDeps deps;
  deps.client = &client;
  deps.quotes = &quotes;
  auto page = std::make_unique<KLinePage>(deps, options.code, std::nullopt);
  page->resize(options.size);
  page->show();
  if (!options.period.isEmpty()) page->selectPeriod(KLineChartRole::main, options.period);
  if (!options.dual.isEmpty()) page->setDualViewMode(dualMode(options.dual));

  const QDeadlineTimer deadline(dataWait);
  // A stock's screen is whole with its day quote too.
  const auto loading = [&] {
    return page->loading() || (page->dualViewMode() != DualViewMode::none && page->loading2()) ||
           (dayQuoteExpected && page->dayPrice() <= 0);
  };
  while (loading() && !deadline.hasExpired())
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
  const bool loaded = !loading();
  co_await QCoro::sleepFor(kSettle);
  const QImage image = page->grab().toImage();
  const QString title = page->windowTitle();
  page.reset();

  if (savedView)
    StorageService::set(KLineViewSettings::storageKey,
                        QString::fromStdString(boost::json::serialize(*savedView)));
  else
    StorageService::remove(KLineViewSettings::storageKey);
  auto unthemed = setTheme(wasLight);
  co_await unthemed;

  if (!loaded) {
    file.cancelWriting();
    printErr(QStringLiteral("%1 did not finish loading").arg(options.code));
    co_return 1;
  }
  if (!image.save(&file, "PNG") || !file.commit()) {
    file.cancelWriting();
    printErr(QStringLiteral("cannot write %1: %2").arg(options.out, file.errorString()));
    co_return 1;
  }
  printOut(QStringLiteral("wrote %1 (%2x%3, %4)")
               .arg(options.out)
               .arg(image.width())
               .arg(image.height())
               .arg(title));
  co_return 0;
}

}  // namespace pq::cli
