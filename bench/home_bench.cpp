// The home screen's hot paths: a key typed in the code finder to its list
// updated and painted from the local index, and the whole screen with 50
// watchlist entries repainted after a quote refresh changed every price.

#include "core/storage/storage_service.h"
#include "data/search/code_index.h"
#include "data/socket/socket_client.h"
#include "data/watchlist/watchlist_notifier.h"
#include "server/market/market_universe.h"
#include "ui/app/app_registry.h"
#include "ui/app/route_table.h"
#include "ui/home/index_page.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/code_finder.h"
#include "wire/log.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kWatchlist = 50;

// A code index as a day of use leaves it: the stand-in's universe and a few
// thousand more stock codes of the same forms.
void fillIndex(pq::CodeIndex &index) {
  std::vector<pq::CodeIndexEntry> entries;
  for (const auto &i : pqs::MarketUniverse::instance().instruments())
    entries.push_back(pq::CodeIndexEntry::of(i.code, i.name));
  for (int n = 0; n < 5000; ++n) {
    const QString market = n % 2 ? QStringLiteral("sz") : QStringLiteral("sh");
    const int digits = n % 2 ? n : 600000 + n;
    entries.push_back(
        pq::CodeIndexEntry::of(market + QStringLiteral("%1").arg(digits, 6, 10, QLatin1Char('0')),
                               QStringLiteral("测试股份%1").arg(n)));
  }
  index.add(entries);
}

// One key in the finder's field (alternately adding and removing the last
// digit of "6005"), then the finder painted.
void BM_CodeFinderKeyToList(benchmark::State &state) {
  QWidget screen;
  screen.resize(1280, 800);
  pq::CodeIndex index;
  fillIndex(index);
  // No server: the timing is the local answer alone.
  pq::CodeFinder *finder = pq::CodeFinder::install(&screen, {}, index);
  screen.show();
  finder->start(QStringLiteral("600"));
  bool add = true;
  for (auto _ : state) {
    QTest::keyClick(finder->field(), add ? Qt::Key_5 : Qt::Key_Backspace);
    finder->repaint();
    add = !add;
  }
  if (finder->entries().empty()) state.SkipWithError("the finder listed nothing");
  state.counters["indexed"] = double(index.size());
}
BENCHMARK(BM_CodeFinderKeyToList)->Unit(benchmark::kMicrosecond);

// The home screen of a watchlist of 50 with quotes; each iteration applies a
// refresh that moves every price and repaints the screen.
void BM_HomeRepaintAfterQuoteRefresh(benchmark::State &state) {
  QTemporaryDir dir;
  QCoro::waitFor(pq::StorageService::init(dir.path(), std::make_unique<pq::MemorySecretStore>()));
  pq::SocketClientOptions options;
  options.controlUrl = QUrl(QStringLiteral("wss://127.0.0.1:9/ws"));
  pq::SocketClient client(options);
  {
    pq::AppRegistry registry([](pq::AppRegistry &) { return pq::RouteTable{}; },
                             pq::AppRegistryOverrides{&client, nullptr, {}});
    pq::WatchlistNotifier &list = registry.watchlistProvider();
    std::vector<pq::WatchStock> quotes;
    QList<pqs::Instrument> stocks;
    for (const auto &i : pqs::MarketUniverse::instance().instruments())
      if (!i.isFutures()) stocks << i;
    for (int n = 0; n < kWatchlist; ++n) {
      const pqs::Instrument &i = stocks[n % int(stocks.size())];
      pq::WatchStock s;
      // Codes past the universe's end: the same names under further codes.
      s.code = n < int(stocks.size())
                   ? i.code
                   : QStringLiteral("sz%1").arg(300000 + n, 6, 10, QLatin1Char('0'));
      s.name = i.name;
      s.price = 10 + n;
      list.add(s);
      quotes.push_back(s);
    }
    pq::IndexPage page(registry);
    page.resize(1280, 800);
    page.show();
    page.repaint();
    double step = 0.01;
    for (auto _ : state) {
      for (auto &q : quotes) {
        q.price += step;
        q.change = q.price - 10;
        q.changePct = q.change / 10 * 100;
      }
      step = -step;
      list.updateQuotes(quotes);
      page.repaint();
    }
  }
  pq::StorageService::close();
}
BENCHMARK(BM_HomeRepaintAfterQuoteRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  pq::setLogSink([](const QString &) {});  // keep the report readable
  pq::applyAppTheme(pq::buildAppTheme(pq::Brightness::dark));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
