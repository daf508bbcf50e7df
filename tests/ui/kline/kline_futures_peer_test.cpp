// The K-line screen of a futures contract against a scriptable server: the
// per-period queries, live bars that race them, resyncs and closing, and
// the 分时 view of its minutes.
#include "data/data_channel_fixture.h"
#include "support/kline_page_test_peer.h"
#include "support/toast_log.h"
#include "support/zone_override.h"

#include "chart/intraday_controller.h"
#include "data/quotes/quote_service.h"
#include "data/store/chan_data_store.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/kline/kline_page.h"

#include <QApplication>
#include <QTimeZone>
#include <QToolButton>

namespace {

using pqtest::spinUntil;
namespace bj = boost::json;

const QString kCode = QStringLiteral("qh:SHFE:rb2705");
const QDateTime kStart(QDate(2026, 12, 14), QTime(9, 0), QTimeZone(8 * 3600));

bj::object futuresBar(const QString &period, int i, double close, std::int64_t revision = 0,
                      const QString &code = kCode) {
  const QDateTime start = kStart.addSecs(qint64(i) * 60);
  const auto iso = [](const QDateTime &t) { return t.toString(Qt::ISODate).toStdString(); };
  return bj::object{{"Code", code.toStdString()},
                    {"Period", period.toStdString()},
                    {"StartTime", iso(start)},
                    {"EndTime", iso(start.addSecs(60))},
                    {"Open", close - 1},
                    {"High", close + 2},
                    {"Low", close - 2},
                    {"Close", close},
                    {"Volume", 10},
                    {"IsFinal", false},
                    {"Revision", revision}};
}

class KLineFuturesPeerTest : public pqtest::DataPeerTest {
 protected:
  struct Query {
    QWebSocket *socket;
    Message message;
    QString period() const {
      return QString::fromStdString(
          std::string(message.parsedBody().as_object().at("Period").as_string()));
    }
  };

  void SetUp() override {
    DataPeerTest::SetUp();
    onControl = [this](QWebSocket *s, const Message &m) {
      if (m.doAction == QLatin1String("SubscribeFutures") ||
          m.doAction == QLatin1String("UnsubscribeFutures")) {
        peer.reply(s, m, "订阅成功", true);
      } else if (m.doAction == QLatin1String("GetFuturesBars")) {
        queries.push_back({s, m});
        if (autoAnswer) answer(queries.back());
      }
    };
  }
  void TearDown() override {
    page.reset();
    pqtest::spinFor(20);
  }

  // Bars 0..n-1 with closes 100, 101, ...
  void answer(const Query &q, int n = 30, bool complete = true) {
    bj::array data;
    for (int i = 0; i < n; ++i) data.push_back(futuresBar(q.period(), i, 100 + i));
    peer.reply(q.socket, q.message,
               bj::object{{"Data", std::move(data)},
                          {"HistoryComplete", complete},
                          {"LocalCount", 3},
                          {"ExternalCount", 4}});
  }
  void pushBar(const bj::object &bar, bj::object extra = {}) {
    extra["Type"] = "Bar";
    extra["Bar"] = bar;
    peer.push(peer.latestData(), QStringLiteral("FuturesBar"), extra, kCode);
  }
  std::vector<Query> queriesFor(const QString &period) const {
    std::vector<Query> out;
    for (const auto &q : queries)
      if (q.period() == period) out.push_back(q);
    return out;
  }
  pq::KLinePage &open(pq::WatchlistNotifier *watchlist = nullptr) {
    EXPECT_TRUE(signIn());
    pq::KLinePageDeps deps;
    deps.client = client.get();
    deps.watchlist = watchlist;
    page = std::make_unique<pq::KLinePage>(deps, kCode, std::nullopt);
    page->resize(900, 600);
    return *page;
  }
  std::optional<pq::ChanData> stored(const char *level) const {
    return client->store().getChanData(kCode, QString::fromLatin1(level));
  }

  bool autoAnswer = true;
  std::vector<Query> queries;
  std::unique_ptr<pq::KLinePage> page;
};

TEST_F(KLineFuturesPeerTest, AResyncReloadsTheQueryAndSendsNoStockFocus) {
  pq::KLinePage &p = open();
  ASSERT_TRUE(
      spinUntil([&] { return !p.loading() && p.chartController().bars().size() == 30; }, 5000));
  ASSERT_EQ(queriesFor("15s").size(), 1u);
  // A structure batch the store cannot take asks for a full resync.
  peer.push(peer.latestData(), QStringLiteral("FuturesChanBatch"),
            bj::object{{"ContractVersion", 9}}, kCode);
  ASSERT_TRUE(spinUntil([&] { return queriesFor("15s").size() == 2; }, 5000));
  pqtest::spinFor(100);
  EXPECT_TRUE(focusRequests().empty());
  EXPECT_TRUE(log.contains(QStringLiteral("unsupported futures structure contract")));
}

TEST_F(KLineFuturesPeerTest, ClosingUnsubscribesOnlyWhatTheWatchlistDoesNotHold) {
  pq::QuoteService quotes(QUrl(QStringLiteral("http://127.0.0.1:9")));
  pq::WatchlistNotifier watchlist(quotes);
  pq::WatchStock held;
  held.code = QStringLiteral("QH:SHFE:RB2705");  // as the list may spell it
  watchlist.add(held);
  pq::KLinePage &p = open(&watchlist);
  ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
  page.reset();
  ASSERT_TRUE(spinUntil(
      [&] { return !peer.receivedWithAction(QStringLiteral("UnsubscribeFutures")).empty(); },
      5000));
  const auto unsubscribe = peer.receivedWithAction(QStringLiteral("UnsubscribeFutures")).front();
  EXPECT_EQ(bj::serialize(unsubscribe.parsedBody().as_object().at("Periods")),
            R"(["1m","5m","30m"])");
  const auto subscribe = peer.receivedWithAction(QStringLiteral("SubscribeFutures")).front();
  EXPECT_EQ(bj::serialize(subscribe.parsedBody().as_object().at("Periods")),
            R"(["15s","1m","5m","30m"])");
}

TEST_F(KLineFuturesPeerTest, LiveBarsThatRaceTheQueryAreAppliedAfterIt) {
  autoAnswer = false;
  pq::KLinePage &p = open();
  ASSERT_TRUE(spinUntil([&] { return queriesFor("15s").size() == 1; }, 5000));
  EXPECT_TRUE(p.loading());
  // Two versions of bar 30 while the query runs (the higher revision wins),
  // and one of another contract.
  pushBar(futuresBar("15s", 30, 140, 2));
  pushBar(futuresBar("15s", 30, 150, 1));
  pushBar(futuresBar("15s", 31, 999, 1, QStringLiteral("qh:SHFE:cu2702")));
  pqtest::spinFor(100);
  answer(queriesFor("15s").front());
  ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
  const auto data = stored("0");
  ASSERT_TRUE(data);
  ASSERT_EQ(data->bars.size(), 31u);
  EXPECT_EQ(data->bars.back().ohlcv.close, 140);
  EXPECT_EQ(p.chartController().bars().size(), 31u);

  // A loaded period takes live bars at once and shows them in the day fields.
  pushBar(futuresBar("15s", 31, 141));
  ASSERT_TRUE(spinUntil([&] { return p.chartController().bars().size() == 32; }, 5000));
  EXPECT_EQ(p.dayPrice(), 141);
  EXPECT_EQ(p.dayChange(), 0) << "no reference yet";

  // With the previous day's price the title bar shows the day's change.
  pushBar(futuresBar("15s", 31, 138), {{"PreClose", 120}});
  ASSERT_TRUE(spinUntil([&] { return p.dayPrice() == 138; }, 5000));
  EXPECT_DOUBLE_EQ(p.dayChange(), 18);
  EXPECT_DOUBLE_EQ(p.dayChangePct(), 15);
}

TEST_F(KLineFuturesPeerTest,
       AContractsIntradayQueriesItsMinutesFollowsThemAndCentresOnTheSettlement) {
  // A contract's bar times are written on the computer's clock (the wire's
  // are given with the exchange's offset here): the exchange's, as on a
  // trader's computer in China.
  pqtest::ZoneOverride china("Asia/Shanghai");
  pq::KLinePage &p = open();
  ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
  p.findChild<QToolButton *>(QStringLiteral("periodTab_intraday"))->click();
  ASSERT_TRUE(p.intradayShown());
  ASSERT_TRUE(spinUntil([&] { return queriesFor("1m").size() == 1; }, 5000));
  pq::IntradayController *intraday = p.intradayController();
  ASSERT_TRUE(intraday);
  ASSERT_TRUE(spinUntil([&] { return !intraday->day().empty(); }, 5000));
  // 9:01 to 9:30 on the commodity exchange's day, from the table: the store
  // holds no whole day to read the sessions from.
  const pq::IntradayDay &day = intraday->day();
  EXPECT_EQ(day.sessions, pq::futuresFallbackSessions(QStringLiteral("SHFE"), false));
  EXPECT_EQ(day.firstSlot, 0);
  EXPECT_EQ(day.lastSlot, 29);
  EXPECT_EQ(day.previousClose.source, pq::PreviousCloseSource::none);

  // A live minute with the previous settlement: the line grows, centred on it.
  pushBar(futuresBar("1m", 30, 131), {{"PreSettlement", 110}, {"PreClose", 108}});
  ASSERT_TRUE(spinUntil([&] { return intraday->day().lastSlot == 30; }, 5000));
  EXPECT_EQ(intraday->day().previousClose,
            (pq::PreviousClose{110, pq::PreviousCloseSource::settlement}));
  EXPECT_DOUBLE_EQ(intraday->day().price[30], 131);
  // Back to the K-line period and to 分时 again: no second query.
  p.selectPeriod(pq::KLineChartRole::main, QStringLiteral("5m"));
  p.findChild<QToolButton *>(QStringLiteral("periodTab_intraday"))->click();
  pqtest::spinFor(100);
  EXPECT_EQ(queriesFor("1m").size(), 1u);
}

TEST_F(KLineFuturesPeerTest, OnlyTheNewestQueryOfAPeriodIsStored) {
  autoAnswer = false;
  pq::KLinePage &p = open();
  ASSERT_TRUE(spinUntil([&] { return queriesFor("15s").size() == 1; }, 5000));
  answer(queriesFor("15s").front());
  ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));

  // Leave "5m" before its query answered and come back: a second query.
  p.selectPeriod(pq::KLineChartRole::main, QStringLiteral("5m"));
  p.selectPeriod(pq::KLineChartRole::main, QStringLiteral("15s"));
  EXPECT_EQ(queriesFor("15s").size(), 1u) << "a loaded period shows at once";
  p.selectPeriod(pq::KLineChartRole::main, QStringLiteral("5m"));
  ASSERT_TRUE(spinUntil([&] { return queriesFor("5m").size() == 2; }, 5000));
  answer(queriesFor("5m")[1], 12);
  ASSERT_TRUE(spinUntil([&] { return stored("2") && stored("2")->bars.size() == 12; }, 5000));
  answer(queriesFor("5m")[0], 20);
  ASSERT_TRUE(spinUntil(
      [&] { return log.contains(QStringLiteral("[kline] discard stale futures snapshot: 5m")); },
      5000));
  EXPECT_EQ(stored("2")->bars.size(), 12u);
  EXPECT_EQ(p.chartController().bars().size(), 12u);
  EXPECT_FALSE(p.loading());
}

TEST_F(KLineFuturesPeerTest, AnIncompleteHistoryFailsEveryPeriodButFifteenSeconds) {
  autoAnswer = false;
  pq::KLinePage &p = open();
  pqtest::ToastLog toasts(&p);
  ASSERT_TRUE(spinUntil([&] { return queriesFor("15s").size() == 1; }, 5000));
  answer(queriesFor("15s").front(), 30, false);
  ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
  EXPECT_EQ(p.chartController().bars().size(), 30u);

  p.selectPeriod(pq::KLineChartRole::main, QStringLiteral("30m"));
  ASSERT_TRUE(spinUntil([&] { return queriesFor("30m").size() == 1; }, 5000));
  EXPECT_TRUE(p.loading());
  answer(queriesFor("30m").front(), 30, false);
  ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
  EXPECT_EQ(toasts.last(), "期货K线加载失败：30m history incomplete (local=3, external=4)");
  EXPECT_FALSE(stored("3"));
  EXPECT_TRUE(p.chartController().bars().empty());
}

// A code without its instrument ("qh:SHFE") has nothing to ask for: the
// screen shows no chart and no loading state whatever the trader does, and
// sends nothing.
TEST_F(KLineFuturesPeerTest, ACodeWithoutItsInstrumentShowsNothingAndSendsNothing) {
  ASSERT_TRUE(signIn());
  pq::KLinePageDeps deps;
  deps.client = client.get();
  const QString code = QStringLiteral("qh:SHFE");
  page = std::make_unique<pq::KLinePage>(deps, code, std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 5000));
  EXPECT_EQ(page->stockName(), code);
  EXPECT_EQ(page->windowTitle(), QStringLiteral("qh:SHFE · 15秒"));

  page->selectPeriod(pq::KLineChartRole::main, QStringLiteral("1m"));
  EXPECT_FALSE(page->loading());
  page->setDualViewMode(pq::DualViewMode::horizontal);
  EXPECT_FALSE(page->loading2());
  auto refreshing = pqtest::startTask(pqtest::done(pq::KLinePageTestPeer::refresh(*page)));
  ASSERT_TRUE(spinUntil([&] { return refreshing->done; }, 5000));
  EXPECT_FALSE(page->loading());
  EXPECT_FALSE(page->loading2());
  EXPECT_TRUE(page->chartController().bars().empty());
  page.reset();
  pqtest::spinFor(100);
  for (const char *action :
       {"SubscribeFutures", "UnsubscribeFutures", "GetFuturesBars", "FocusCode"})
    EXPECT_TRUE(peer.receivedWithAction(QString::fromLatin1(action)).empty()) << action;
}

}  // namespace
