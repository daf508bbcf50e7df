// One quote refresh of a 100-code watchlist: the reply read (GBK decode,
// line match, fields) and applied to the list, from a reply of the stand-in's
// quote service recorded once before timing; and the same through a real
// HTTP request on this machine.

#include "core/storage/storage_service.h"
#include "data/quotes/quote_service.h"
#include "data/watchlist/watchlist_notifier.h"
#include "server/market/market_clock.h"
#include "server/market/market_universe.h"
#include "server/market/synthetic_market.h"
#include "server/net/http_server.h"
#include "server/services/quote_service.h"
#include "wire/log.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kCodes = 100;

struct Fixture {
  QTemporaryDir dir;
  QByteArray reply;   // GBK, one line per code
  QStringList codes;  // the watchlist's codes, in order
  pqs::HttpServer http;
  std::unique_ptr<pq::QuoteService> quotes;
  std::unique_ptr<pq::WatchlistNotifier> list;

  Fixture() {
    QCoro::waitFor(pq::StorageService::init(dir.path(), std::make_unique<pq::MemorySecretStore>()));
    record();
    http.route("/q=", [this](const pqs::HttpRequest &) {
      pqs::HttpResponse r;
      r.contentType = "text/html; charset=GBK";
      r.body = reply;
      return r;
    });
    QString error;
    http.listen(QHostAddress::LocalHost, 0, nullptr, &error);
    quotes = std::make_unique<pq::QuoteService>(QUrl(http.baseUrl()));
    list = std::make_unique<pq::WatchlistNotifier>(*quotes);
    for (const QString &code : codes) {
      pq::WatchStock s;
      s.code = code;
      list->add(s);
    }
    // Names arrive with the first reply; later polls change prices only.
    list->updateQuotes(values(pq::QuoteService::parseReply(reply)));
  }

  // The stand-in's reply for its stocks, each line repeated under further
  // codes of the same form until there are kCodes lines.
  void record() {
    pqs::HttpServer unused;
    const pqs::SyntheticMarket market(5);
    const pqs::MarketClock clock(1e-6, QDateTime(QDate(2026, 12, 14), QTime(13, 45, 7), Qt::UTC));
    const pqs::QuoteService service(unused, market, clock);
    QStringList stocks;
    for (const auto &i : pqs::MarketUniverse::instance().instruments())
      if (!i.isFutures()) stocks << i.code;
    pqs::HttpRequest request;
    request.method = "GET";
    request.path = "/q=" + stocks.join(QLatin1Char(',')).toLatin1();
    const QByteArray recorded = service.answer(request).body;
    const QList<QByteArray> lines = recorded.split('\n');
    for (int n = 0; codes.size() < kCodes; ++n) {
      const QByteArray &line = lines.at(n % stocks.size());
      const QString base = stocks.at(n % stocks.size());
      // Same market prefix, the digits moved by 100000 per round.
      const int digits = (base.mid(2).toInt() + n / int(stocks.size()) * 100000) % 1000000;
      const QString code = base.left(2) + QStringLiteral("%1").arg(digits, 6, 10, QLatin1Char('0'));
      QByteArray renamed = line;
      renamed.replace("v_" + base.toLatin1(), "v_" + code.toLatin1());
      reply += renamed + '\n';
      codes << code;
    }
  }

  static std::vector<pq::WatchStock> values(const pq::QuoteService::Quotes &q) {
    return std::vector<pq::WatchStock>(q.cbegin(), q.cend());
  }
};

Fixture *gFixture = nullptr;

void BM_ParseAndApply100(benchmark::State &state) {
  Fixture &f = *gFixture;
  for (auto _ : state) {
    const auto quotes = pq::QuoteService::parseReply(f.reply);
    f.list->updateQuotes(Fixture::values(quotes));
  }
  const auto quotes = pq::QuoteService::parseReply(f.reply);
  if (quotes.size() != kCodes) state.SkipWithError("the reply did not give 100 quotes");
  state.counters["bytes"] = double(f.reply.size());
}
BENCHMARK(BM_ParseAndApply100)->Unit(benchmark::kMicrosecond);

void BM_ParseOnly100(benchmark::State &state) {
  Fixture &f = *gFixture;
  for (auto _ : state) benchmark::DoNotOptimize(pq::QuoteService::parseReply(f.reply));
}
BENCHMARK(BM_ParseOnly100)->Unit(benchmark::kMicrosecond);

// The whole refresh, request over loopback HTTP included (wall time).
void BM_RefreshOverHttp100(benchmark::State &state) {
  Fixture &f = *gFixture;
  for (auto _ : state) QCoro::waitFor(f.list->refreshQuotes());
  if (f.list->state().stocks.back().price <= 0) state.SkipWithError("no quotes applied");
}
BENCHMARK(BM_RefreshOverHttp100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  pq::setLogSink([](const QString &) {});  // keep the report readable
  gFixture = new Fixture;
  benchmark::RunSpecifiedBenchmarks();
  delete gFixture;
  pq::StorageService::close();
  benchmark::Shutdown();
  return 0;
}
