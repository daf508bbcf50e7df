// The stand-in started on a trader's own market data folder, over the wire
// as the client reads it: each level's stream equals the files, search and
// the hot list list the files' codes, quotes are their last bars, a replayed
// day comes as live pushes, and spoilt files are logged while the rest serve.
#include "../content_helpers.h"
#include "data/models/service_records.h"
#include "data/quotes/quote_service.h"
#include "data/store/chan_data_store.h"
#include "market_files_fixture.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using marketfiles::at;
using pqs::FileBar;
using pqs::tdx::FileKind;
using pqtest::SignedInSession;
using pqtest::StandInProcess;

// A small installation: a stock with day, 5-minute and 1-minute files, an
// index and a second stock with day files, names.csv, and spoilt files.
struct Tree {
  QTemporaryDir dir;
  std::vector<FileBar> daily = marketfiles::dailyBars(QDate(2023, 3, 1), 300, 1600);
  std::vector<FileBar> minutes = marketfiles::minuteBars(QDate(2024, 2, 21), 3, 1, 1700);
  std::vector<FileBar> fives = marketfiles::minuteBars(QDate(2024, 2, 19), 5, 5, 1700);
  std::vector<FileBar> index = marketfiles::dailyBars(QDate(2023, 3, 1), 300, 3000);
  std::vector<FileBar> bank = marketfiles::dailyBars(QDate(2023, 3, 1), 300, 11);

  Tree() {
    const QString v = dir.path() + "/vipdoc";
    marketfiles::writeTdx(v + "/sh/lday/sh600519.day", FileKind::Day, daily);
    marketfiles::writeTdx(v + "/sh/minline/sh600519.lc1", FileKind::Minute, minutes);
    marketfiles::writeTdx(v + "/sh/fzline/sh600519.lc5", FileKind::Minute, fives,
                          pqs::tdx::PriceForm::Integer);
    marketfiles::writeTdx(v + "/sh/lday/sh000001.day", FileKind::Day, index);
    marketfiles::writeTdx(v + "/sz/lday/sz000001.day", FileKind::Day, bank);
    marketfiles::writeFile(v + "/sz/lday/sz000002.day", {});
    marketfiles::writeFile(dir.filePath("sz000003_1d.csv"), "symbol,last\n");
    marketfiles::writeFile(dir.filePath("names.csv"),
                           QString("code,name,initials\nsh600519,贵州茅台,GZMT\n"
                                   "sz000001,平安银行,PAYH\n")
                               .toUtf8());
  }
  QString path() const { return dir.path(); }
};

QString barTime(const FileBar &b, bool daily) {
  const QDateTime t = QDateTime::fromSecsSinceEpoch(b.time, Qt::UTC);
  return daily ? t.date().toString(Qt::ISODate) : t.toString("yyyy-MM-dd HH:mm:ss");
}

void apply(pq::ChanDataStore &store, const pq::NetSocketMessage &m) {
  if (m.doAction == "ChanStrategySignalBatchV1")
    store.handleChanStrategySignalBatchV1(m.body, m.code);
  else
    store.handleChanPush(m.doAction, m.body, m.code);
}

bool focus(SignedInSession &s, pq::ChanDataStore &store, const QString &code) {
  store.setActiveInstrument(code);
  return pqtest::focusWhenLoaded(s, code, store.buildCheckpoint(code),
                                 [&](const pq::NetSocketMessage &m) { apply(store, m); })
      .completed;
}

void expectBarsAre(const pq::SharedList<pq::ChanBar> &got, const std::vector<FileBar> &want,
                   bool daily, const char *level) {
  ASSERT_EQ(got.size(), want.size()) << level;
  // The first, some between and the last.
  for (const std::size_t k : {std::size_t(0), got.size() / 3, got.size() / 2, got.size() - 1}) {
    const pq::MarketOhlcvPayload &b = got[k].ohlcv;
    EXPECT_EQ(b.time.toQString(), barTime(want[k], daily)) << level << " " << k;
    EXPECT_DOUBLE_EQ(b.open, want[k].open) << level << " " << k;
    EXPECT_DOUBLE_EQ(b.high, want[k].high) << level << " " << k;
    EXPECT_DOUBLE_EQ(b.low, want[k].low) << level << " " << k;
    EXPECT_DOUBLE_EQ(b.close, want[k].close) << level << " " << k;
    EXPECT_DOUBLE_EQ(b.volume, want[k].volume) << level << " " << k;
  }
}

TEST(OwnMarketStandIn, EachLevelStreamsTheFilesBarsAndSpoiltFilesAreLoggedOnly) {
  Tree tree;
  // No market time: the clock starts at the end of the data.
  StandInProcess server({"--market-data", tree.path(), "--speed", "0.000001", "--warmup-ms", "0"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  pq::ChanDataStore store;
  ASSERT_TRUE(focus(s, store, "sh600519"));
  expectBarsAre(store.getChanData("sh600519", "0")->bars, tree.minutes, false, "1m");
  expectBarsAre(store.getChanData("sh600519", "1")->bars, tree.fives, false, "5m");
  expectBarsAre(store.getChanData("sh600519", "3")->bars, tree.daily, true, "1d");
  const auto thirty = store.getChanData("sh600519", "2")->bars;
  ASSERT_EQ(thirty.size(), 5u * 8);  // built from the 5-minute file
  EXPECT_EQ(thirty.front().ohlcv.time.toQString(), "2024-02-19 10:00:00");
  EXPECT_EQ(thirty.back().ohlcv.time.toQString(), "2024-02-23 15:00:00");
  EXPECT_DOUBLE_EQ(thirty.back().ohlcv.close, tree.fives.back().close);
  // The index is charted like a stock.
  ASSERT_TRUE(focus(s, store, "sh000001"));
  expectBarsAre(store.getChanData("sh000001", "3")->bars, tree.index, true, "index 1d");
  EXPECT_TRUE(store.getChanData("sh000001", "0").value_or(pq::ChanData::empty()).bars.empty());

  // It read what it could and kept serving: it stops as it should.
  EXPECT_EQ(server.stop(), 0);
  for (const char *line : {"[market-data] vipdoc/sz/lday/sz000002.day: empty, skipped",
                           "[market-data] sz000003_1d.csv: unknown header \"symbol,last\", skipped",
                           "[market-data] vipdoc/sh/fzline/sh600519.lc5: prices read as "
                           "integers × 100",
                           "[market-data] vipdoc/sh/minline/sh600519.lc1: prices read as float32"})
    EXPECT_TRUE(server.stderrText().contains(QString::fromUtf8(line)))
        << line << "\n"
        << qPrintable(server.stderrText());
}

TEST(OwnMarketStandIn, SearchHotListsAndQuotesComeFromTheFiles) {
  Tree tree;
  StandInProcess server({"--market-data", tree.path(), "--speed", "0.000001", "--warmup-ms", "0"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  const struct {
    const char *keyword;
    QStringList found;
  } searches[] = {
      {"000001", {"sh000001 上证指数", "sz000001 平安银行"}},
      {"600519", {"sh600519 贵州茅台"}},
      {"茅台", {"sh600519 贵州茅台"}},
      {"payh", {"sz000001 平安银行"}},
      {"SZZS", {"sh000001 上证指数"}},
      {"000002", {}},  // its only file is empty
      {"000003", {}},  // its only file has an unknown header
  };
  for (const auto &c : searches) {
    const auto reply =
        s.control.request("SearchStock", contenttest::js(QString::fromUtf8(c.keyword)));
    ASSERT_TRUE(reply) << c.keyword;
    QStringList found;
    const boost::json::value list = reply->parsedBody();
    for (const auto &v : list.as_array()) {
      const auto r = pq::StockSearchResult::fromJson(v.as_object());
      found << r.market + r.code + " " + r.name;
    }
    EXPECT_EQ(found, c.found) << c.keyword;
  }
  const auto hot = s.control.request("GetHotStocks", boost::json::object{{"topN", 10}});
  ASSERT_TRUE(hot);
  QStringList hotCodes;
  const boost::json::value hotList = hot->parsedBody();
  for (const auto &v : hotList.as_array()) hotCodes << pq::HotStock::fromJson(v.as_object()).code;
  hotCodes.sort();
  // Stocks only: an index is not ranked among them.
  EXPECT_EQ(hotCodes, QStringList({"sh600519", "sz000001"}));

  // A profile knows the name and price, and no company facts.
  const auto profile =
      s.control.request("GetStockProfile", boost::json::object{{"code", "sh600519"}});
  ASSERT_TRUE(profile);
  const boost::json::value facts = profile->parsedBody();
  EXPECT_EQ(contenttest::text(facts.at("name")), QString::fromUtf8("贵州茅台"));
  EXPECT_DOUBLE_EQ(facts.at("price").to_number<double>(), tree.daily.back().close);
  EXPECT_EQ(contenttest::text(facts.at("industry")), "");
  EXPECT_EQ(contenttest::text(facts.at("source")), QString::fromUtf8("pelloq-server 本地行情文件"));

  const auto reply =
      contenttest::https(server.quoteUrl() + "/q=sh600519,sz000001", server.caPath());
  ASSERT_EQ(reply.status, 200);
  const auto quotes = pq::QuoteService::parseReply(reply.body);
  const struct {
    const char *code;
    const std::vector<FileBar> &days;
  } quoted[] = {{"sh600519", tree.daily}, {"sz000001", tree.bank}};
  for (const auto &q : quoted) {
    ASSERT_TRUE(quotes.contains(q.code)) << q.code;
    const pq::WatchStock w = quotes.value(q.code);
    const FileBar &last = q.days.back(), &before = q.days[q.days.size() - 2];
    EXPECT_DOUBLE_EQ(w.price, last.close) << q.code;
    EXPECT_NEAR(w.change, last.close - before.close, 0.005) << q.code;
    EXPECT_DOUBLE_EQ(w.high, last.high) << q.code;
    EXPECT_DOUBLE_EQ(w.low, last.low) << q.code;
    ASSERT_TRUE(w.quoteTime) << q.code;
    EXPECT_EQ(w.quoteTime->toString("yyyy-MM-dd HH:mm"), barTime(last, true) + " 15:00");
  }
}

TEST(OwnMarketStandIn, ACodeDroppedFromTheBudgetIsReadFromItsFilesAgainWhenNextFocused) {
  Tree tree;
  StandInProcess server(
      {"--market-data", tree.path(), "--speed", "0.000001", "--limit", "computed-codes=1"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  pq::ChanDataStore first, other, again;
  ASSERT_TRUE(focus(s, first, "sh600519"));
  ASSERT_TRUE(focus(s, other, "sz000001"));
  ASSERT_TRUE(server.waitForLog("[server] sh600519 dropped"));
  ASSERT_TRUE(focus(s, again, "sh600519"));
  EXPECT_EQ(again.buildCheckpoint("sh600519"), first.buildCheckpoint("sh600519"));
  expectBarsAre(again.getChanData("sh600519", "0")->bars, tree.minutes, false, "1m");
  // Its files were read a second time: their bars had been let go.
  EXPECT_TRUE(server.waitForLog("[market-data] vipdoc/sh/minline/sh600519.lc1: prices read as", 2));
}

TEST(OwnMarketStandIn, AReplayedDayPushesItsBarsLive) {
  Tree tree;
  // Two market minutes a second, from ten o'clock of the minute files' last day.
  StandInProcess server({"--market-data", tree.path(), "--market-time", "2024-02-23T10:00:00",
                         "--speed", "120", "--warmup-ms", "0"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  pq::ChanDataStore store;
  QStringList resyncs;
  store.onResyncNeeded = [&](const QString &, const QString &reason) { resyncs << reason; };
  ASSERT_TRUE(focus(s, store, "sh600519"));
  const auto minute = [&] { return store.getChanData("sh600519", "0")->bars; };
  ASSERT_FALSE(minute().empty());
  const QString atFocus = minute().back().ohlcv.time.toQString();
  EXPECT_LE(atFocus, QString("2024-02-23 10:02:00"));

  QElapsedTimer waited;
  waited.start();
  int pushes = 0;
  while (minute().back().ohlcv.time.toQString() < "2024-02-23 10:06:00" &&
         waited.elapsed() < 30000) {
    const auto live = s.data.waitFor([](const pq::NetSocketMessage &) { return true; },
                                     int(30000 - waited.elapsed()));
    if (!live) break;
    apply(store, *live);
    pushes += live->doAction.startsWith("LastChangedKLine") || live->doAction.startsWith("AllChan");
  }
  EXPECT_GT(pushes, 0);
  EXPECT_TRUE(resyncs.isEmpty()) << qPrintable(resyncs.join("; "));
  // The minutes released live are the file's.
  const auto bars = minute();
  for (const FileBar &want : tree.minutes) {
    const QString t = barTime(want, false);
    if (t <= atFocus || t > bars.back().ohlcv.time.toQString()) continue;
    const auto it = std::find_if(bars.begin(), bars.end(), [&](const pq::ChanBar &b) {
      return b.ohlcv.time.toQString() == t;
    });
    ASSERT_NE(it, bars.end()) << qPrintable(t);
    EXPECT_DOUBLE_EQ(it->ohlcv.close, want.close) << qPrintable(t);
    EXPECT_DOUBLE_EQ(it->ohlcv.volume, want.volume) << qPrintable(t);
  }
  EXPECT_GE(bars.back().ohlcv.time.toQString(), QString("2024-02-23 10:06:00"));
  // Nothing from after the market time was sent ahead of it.
  EXPECT_LT(bars.back().ohlcv.time.toQString(), QString("2024-02-23 11:00:00"));
}

}  // namespace

namespace {

TEST(OwnMarketStandIn, AFolderWithoutUsableMarketDataIsRefusedAtStart) {
  QTemporaryDir empty, spoilt, data;
  marketfiles::writeFile(spoilt.filePath("sh600519.day"), {});
  marketfiles::writeFile(spoilt.filePath("notes.txt"), "no market data here");
  const struct {
    QString folder;
    const char *message;
  } cases[] = {
      {empty.filePath("missing"), "is no folder"},
      {empty.path(), "holds no usable market data"},
      {spoilt.path(), "holds no usable market data"},
  };
  for (const auto &c : cases) {
    const pqtest::ProgramRun run =
        pqtest::runProgram(PELLOQ_SERVER_BINARY,
                           {"--port", "0", "--quote-port", "0", "--media-port", "0", "--data-dir",
                            data.path(), "--market-data", c.folder},
                           20000);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(c.folder);
    EXPECT_TRUE(run.err.contains(c.message)) << qPrintable(run.err);
  }
}

}  // namespace
