#pragma once

// The K-line screen of a stock against a scriptable server and quote peer,
// with the store filled directly and the clock fixed.
#include "data/data_channel_fixture.h"
#include "support/kline_chart_test_peer.h"
#include "support/kline_page_test_peer.h"
#include "support/toast_log.h"
#include "support/zone_override.h"

#include "data/quotes/exchange_time.h"
#include "data/quotes/quote_service.h"
#include "data/store/chan_data_store.h"
#include "data/watchlist/watchlist_notifier.h"
#include "server/net/http_server.h"
#include "ui/app/navigator.h"
#include "ui/app/route_location.h"
#include "ui/chart/chart_explanation_card.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_chart_panel.h"
#include "ui/kline/kline_dual_view.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_view_settings.h"
#include "ui/widgets/page_screenshot.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace klinetest {

using pqtest::spinUntil;
namespace bj = boost::json;

inline const QString kCode = QStringLiteral("sh600519");

// A bar of the wire's form whose close is `close` and whose time text is `time`.
inline bj::object bar(std::int64_t index, const QString &time, double close) {
  bj::object raw{{"I", time.toStdString()}, {"O", close - 1}, {"H", close + 2},
                 {"L", close - 2},          {"C", close},     {"Vl", 1000}};
  return bj::object{
      {"H", close + 1}, {"L", close - 1}, {"B", std::move(raw)}, {"C", true}, {"I", index}};
}

// Daily bars ending on `last` (one a calendar day, closes 100, 101, ...).
inline bj::array dailyBars(QDate last, int n = 20) {
  bj::array out;
  for (int i = 0; i < n; ++i)
    out.emplace_back(bar(i, last.addDays(i - n + 1).toString(Qt::ISODate), 100 + i));
  return out;
}

// Minute bars of one period ending at `last` (exchange time, no zone).
inline bj::array minuteBars(QDateTime last, int minutes, int n = 20) {
  bj::array out;
  for (int i = 0; i < n; ++i)
    out.emplace_back(
        bar(i, last.addSecs(qint64(i - n + 1) * minutes * 60).toString(Qt::ISODate), 100 + i));
  return out;
}

inline bj::object strategy(const char *id, const char *name) {
  return bj::object{{"Id", id}, {"DisplayName", name}, {"SortOrder", 1}};
}

// Every stock level's result of one strategy.
inline bj::object strategyResult(const char *id) {
  static const char *periods[] = {"1m", "5m", "30m", "1d"};
  bj::array levels;
  for (int order = 0; order < 4; ++order)
    levels.emplace_back(bj::object{{"Order", order},
                                   {"Period", periods[order]},
                                   {"Signals", bj::array{}},
                                   {"CurrentSignals", bj::array{}},
                                   {"TrendState", std::string("Trend-") + id},
                                   {"CenterPhase", "InCenter"}});
  return bj::object{{"StrategyId", id},
                    {"SignalBatch", bj::object{{"ContractVersion", 2},
                                               {"Code", kCode.toStdString()},
                                               {"Market", "Stock"},
                                               {"StructureRevision", 1},
                                               {"Levels", std::move(levels)}}}};
}

// The quote service's line for the code: price, open and the quote time
// ("yyyyMMddHHmmss", exchange time) in their fields, and the change from the
// previous close.
inline QByteArray quoteLine(double price, double open, const QString &time, double turnover = 0,
                            double change = 0) {
  QStringList f(40, QStringLiteral("0"));
  f[1] = QStringLiteral("贵州茅台");
  f[2] = QStringLiteral("600519");
  f[3] = QString::number(price);
  f[4] = QString::number(open);
  f[5] = QString::number(open);
  f[30] = time;
  f[31] = QString::number(change);
  f[33] = QString::number(price + 5);
  f[34] = QString::number(open - 5);
  f[38] = QString::number(turnover);
  QStringEncoder gbk("GBK");
  return gbk.encode(QStringLiteral("v_sh600519=\"") + f.join(QLatin1Char('~')) +
                    QStringLiteral("\";\n"));
}

class KLinePageFixture : public pqtest::DataPeerTest {
 protected:
  void SetUp() override {
    DataPeerTest::SetUp();
    // The profile asked for on opening and by its dialog; everything else
    // is subscribed.
    onControl = [this](QWebSocket *s, const Message &m) {
      if (m.doAction == QLatin1String("GetStockProfile"))
        peer.reply(s, m,
                   bj::object{{"name", "贵州茅台"},
                              {"code", "sh600519"},
                              {"industry", "白酒"},
                              {"region", "贵州"},
                              {"concepts", bj::array{"白酒", "MSCI中国", "沪股通"}}});
      else
        peer.reply(s, m, "订阅成功", true);
    };
    QString error;
    ASSERT_TRUE(quotePeer.listen(QHostAddress::LocalHost, 0, nullptr, &error)) << qPrintable(error);
    quotePeer.route("/q=", [this](const pqs::HttpRequest &) {
      pqs::HttpResponse r;
      r.contentType = "text/html; charset=GBK";
      r.body = quoteBody;
      return r;
    });
    quotes = std::make_unique<pq::QuoteService>(QUrl(quotePeer.baseUrl()));
  }
  void TearDown() override {
    if (HasFailure())
      for (const QString &l : log.lines()) fprintf(stderr, "LOG %s\n", qPrintable(l));
    page.reset();
    pqtest::spinFor(20);
  }

  pq::KLinePage &open(pq::KLinePageOptions options = {}) {
    EXPECT_TRUE(signIn());
    pq::KLinePageDeps deps;
    deps.client = client.get();
    deps.quotes = quotes.get();
    deps.watchlist = watchlist.get();
    if (!options.now) options.now = [this] { return now; };
    if (!options.tradingHours) options.tradingHours = [](const QDateTime &) { return true; };
    page = std::make_unique<pq::KLinePage>(deps, kCode, std::nullopt, options);
    page->resize(900, 600);
    return *page;
  }
  // Lets the posted layout passes and zero-time timers run to their end, so
  // geometry is checked settled however busy the machine is.
  static void settle() {
    pqtest::spinFor(20);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  // Both levels on the same days (a linked crosshair lands on the same time),
  // the page shown with its two charts.
  pq::KLinePage &openDualOnSameDays() {
    const QDate day(2026, 12, 14);
    fillLevel("3", dailyBars(day));
    fillLevel("2", dailyBars(day));
    pq::KLinePage &p = openFocused();
    p.show();
    p.setDualViewMode(pq::DualViewMode::horizontal);
    return p;
  }
  // Opens the page and waits until its focus has been answered.
  pq::KLinePage &openFocused(pq::KLinePageOptions options = {}) {
    pq::KLinePage &p = open(std::move(options));
    EXPECT_TRUE(spinUntil([&] { return focusCount >= 1; }, 5000));
    pqtest::spinFor(50);
    return p;
  }

  // The client's store; the client exists before it signs in.
  pq::ChanDataStore &store() {
    if (!client) makeClient();
    return client->store();
  }
  void fillLevel(const char *level, bj::array bars) {
    // As a focus before this page would have left it.
    store().setActiveInstrument(kCode);
    store().handleChanPush(QStringLiteral("AllChanBars-") + QLatin1String(level), bars, kCode);
  }
  // Every level holds bars; the daily one ends on `lastDay`.
  void fillAll(QDate lastDay) {
    const QDateTime lastMinute(lastDay, QTime(10, 0));
    fillLevel("0", minuteBars(lastMinute, 1));
    fillLevel("1", minuteBars(lastMinute, 5));
    fillLevel("2", minuteBars(lastMinute, 30));
    fillLevel("3", dailyBars(lastDay));
  }

  static void saveSettings(const pq::KLineViewSettings &s) { s.save(pq::MarketKind::stock); }
  static pq::KLineViewSettings savedSettings() {
    return pq::KLineViewSettings::fromJson(pq::KLineViewSettings::load().value_or(bj::object{}),
                                           pq::MarketKind::stock);
  }

  // Monday 2026-12-14, 10:05 at the exchange.
  QDateTime now{QDate(2026, 12, 14), QTime(10, 5), pq::exchangeTimeZone()};
  QByteArray quoteBody;
  pqs::HttpServer quotePeer;
  std::unique_ptr<pq::QuoteService> quotes;
  std::unique_ptr<pq::WatchlistNotifier> watchlist;  // the page's, when a test makes one
  std::unique_ptr<pq::KLinePage> page;
};

// Pushed locations, for the screen's actions.
class RecordingNavigator : public pq::Navigator {
 public:
  void go(const QString &l) override { pushed << l; }
  void push(const QString &l) override { pushed << l; }
  void pop() override {}
  QString currentLocation() const override { return pushed.value(pushed.size() - 1); }
  QStringList pushed;
};

}  // namespace klinetest
