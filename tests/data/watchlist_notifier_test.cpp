// The watchlist's operations, its stored form and what it keeps across the
// server's two kinds of sync.
#include "data/watchlist/watchlist_notifier.h"
#include "data/quotes/quote_service.h"
#include "support/test_support.h"
#include "watchlist_test_support.h"

#include <QTimeZone>

#include <boost/json.hpp>

namespace {

namespace bj = boost::json;
using pqtest::watchStock;

// Drives a WatchlistNotifier over a temporary store and compares its list in memory with the one
// read back from storage. A test that needs a starting list calls store() before make(), because
// the notifier restores its list while it is being built. The fixture owns the clock and the
// change counter: add() stamps new entries from now, and the listener attached by make() raises
// notified. Quotes are handed straight to updateQuotes(), so no test here asks for a refresh over
// the network.
class WatchlistNotifierTest : public ::testing::Test {
 protected:
  // The clock lambda reads now at each call, so a test moves time by changing the member. The
  // listener is attached after construction, which keeps anything the restore does out of
  // notified.
  std::unique_ptr<pq::WatchlistNotifier> make() {
    auto n = std::make_unique<pq::WatchlistNotifier>(quotes, [this] { return now; });
    removeListener = n->addListener([this](const pq::WatchlistState &) { ++notified; });
    return n;
  }
  static QStringList codes(const pq::WatchlistNotifier &n) { return n.state().codes(); }
  // The list as stored right now.
  static bj::array stored() {
    // A missing entry reads as an empty list, so a comparison fails on content instead of on an
    // empty optional.
    return pq::StorageService::get<bj::array>(pq::WatchlistNotifier::storageKey)
        .value_or(bj::array{});
  }
  static void store(const std::vector<pq::WatchStock> &stocks) {
    bj::array list;
    for (const auto &s : stocks) list.push_back(s.toJson());
    // Waits for the write to finish, so a notifier made next restores exactly this list.
    QCoro::waitFor(pq::StorageService::set(pq::WatchlistNotifier::storageKey, list));
  }
  static std::vector<pq::WatchStock> storedStocks() {
    std::vector<pq::WatchStock> out;
    for (const auto &v : stored()) out.push_back(pq::WatchStock::fromJson(v.as_object()));
    return out;
  }

  // Declared first, so storage is open before the other members are built and closes after they
  // are gone.
  pqtest::WatchlistStorage storage;
  pq::QuoteService quotes{QUrl(QStringLiteral("http://127.0.0.1:9"))};
  qint64 now = 1'700'000'000'000;
  int notified = 0;
  pq::ListenerRemover removeListener;
};

TEST_F(WatchlistNotifierTest, AddAppendsWithTheTimeAddedAndUpdatesAKnownCodeInPlace) {
  auto n = make();
  n->add(watchStock("sh600519", "贵州茅台"));
  now += 1000;
  n->add(watchStock("sz000001", "平安银行"));
  n->setPinned("sz000001", true);
  const QDateTime quoteTime(QDate(2026, 12, 14), QTime(10, 0), QTimeZone(8 * 3600));
  // The empty name leaves the stored one alone. The quote time set here is what the second add()
  // below must not lose.
  n->updateQuotes({watchStock("sz000001", "", false, 0, 12.0).copyWith({.quoteTime = quoteTime})});

  now += 1000;
  // Adding a known code refreshes name and quote fields but keeps the entry's own history: the 42
  // and the false pin passed here are ignored, and the missing quote time does not erase the
  // earlier one.
  auto again = watchStock("sz000001", "平安银行新", false, 42, 12.5);
  again.high = 13;
  n->add(again);
  ASSERT_EQ(codes(*n), (QStringList{"sz000001", "sh600519"}));
  const pq::WatchStock &s = n->state().stocks[0];
  EXPECT_EQ(s.name, "平安银行新");
  EXPECT_EQ(s.price, 12.5);
  EXPECT_EQ(s.high, 13);
  // The second add() ran one second after the first, hence 1'700'000'000'000 + 1000.
  EXPECT_EQ(s.addedAt, 1'700'000'001'000);
  EXPECT_TRUE(s.isPinned);
  EXPECT_EQ(s.quoteTime, quoteTime);
  EXPECT_EQ(n->state().stocks[1].addedAt, 1'700'000'000'000);
  EXPECT_EQ(storedStocks(), n->state().stocks);

  n->remove("SZ000001");  // exact code only
  EXPECT_EQ(codes(*n).size(), 2);
  n->remove("sz000001");
  EXPECT_EQ(codes(*n), QStringList{"sh600519"});
  EXPECT_EQ(storedStocks(), n->state().stocks);
  // Three adds, one pin, one quote update and two removes make 7, so the remove that matched no
  // code notifies as well.
  EXPECT_EQ(notified, 7);
}

TEST_F(WatchlistNotifierTest, PinningAndDraggingKeepThePinnedBlockOnTop) {
  store({watchStock("a"), watchStock("b"), watchStock("c"), watchStock("d"), watchStock("e")});
  auto n = make();
  // Each step starts from the order the previous one left, so steps cannot be moved or dropped
  // alone. The changed column tests only reorder(), which reports whether anything moved; the
  // setPinned() steps return a fixed true. A reorder target is the final index, clamped to the
  // entry's own block: with two pins, moving 4 to 0 lands at 2, and moving pinned 0 to 4 lands at
  // 1.
  const struct {
    const char *step;
    std::function<bool(pq::WatchlistNotifier &)> run;
    bool changed;
    QStringList order;
    QStringList pinned;
  } steps[] = {
      {"pin c: to the top",
       [](auto &w) {
         w.setPinned("c", true);
         return true;
       },
       true,
       {"c", "a", "b", "d", "e"},
       {"c"}},
      {"pin D ignoring case",
       [](auto &w) {
         w.setPinned("D", true);
         return true;
       },
       true,
       {"d", "c", "a", "b", "e"},
       {"d", "c"}},
      {"unknown code",
       [](auto &w) {
         // A code that is not in the list changes neither order nor pins.
         w.setPinned("x", true);
         return true;
       },
       true,
       {"d", "c", "a", "b", "e"},
       {"d", "c"}},
      {"unpinned to 0 lands below the pins",
       [](auto &w) { return w.reorder(4, 0); },
       true,
       {"d", "c", "e", "a", "b"},
       {"d", "c"}},
      {"pinned below the block lands last in it",
       [](auto &w) { return w.reorder(0, 4); },
       true,
       {"c", "d", "e", "a", "b"},
       {"c", "d"}},
      {"clamped onto itself",
       [](auto &w) { return w.reorder(1, 3); },
       false,
       {"c", "d", "e", "a", "b"},
       {"c", "d"}},
      {"outside the list",
       [](auto &w) { return w.reorder(5, 0); },
       false,
       {"c", "d", "e", "a", "b"},
       {"c", "d"}},
      {"unpinned moves within its block",
       [](auto &w) { return w.reorder(2, 4); },
       true,
       {"c", "d", "a", "b", "e"},
       {"c", "d"}},
      {"unpin c: below the remaining pins",
       [](auto &w) {
         // An unpinned entry goes to the first place after the pins that are left, here index 1,
         // not back to where it was before pinning.
         w.setPinned("c", false);
         return true;
       },
       true,
       {"d", "c", "a", "b", "e"},
       {"d"}},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.step);
    EXPECT_EQ(s.run(*n), s.changed);
    EXPECT_EQ(codes(*n), s.order);
    QStringList pinned;
    // Collected in list order, so this checks the order inside the pinned block too.
    for (const auto &e : n->state().stocks)
      if (e.isPinned) pinned << e.code;
    EXPECT_EQ(pinned, s.pinned);
    EXPECT_EQ(storedStocks(), n->state().stocks);
  }
}

TEST_F(WatchlistNotifierTest,
       RestoreToleratesTwentyNamelessEntriesCleansMoreAndBlanksGarbledNames) {
  const QString garbled = QStringLiteral("Ã©Ã©");
  // Both sides of the limit: 20 nameless entries are kept, 21 trigger the cleaning.
  for (const int nameless : {20, 21}) {
    SCOPED_TRACE(nameless);
    pqtest::LogCapture log;
    std::vector<pq::WatchStock> list = {watchStock("sh600519", "贵州茅台"),
                                        watchStock("sz000001", garbled)};
    for (int i = 0; i < nameless; ++i) {
      // Pads the number to five digits, so 7 gives sh600007. With at most 21 entries the codes
      // stay clear of sh600519.
      const QString code = QStringLiteral("sh6%1").arg(i, 5, 10, QLatin1Char('0'));
      // An entry counts as nameless when its name is empty or merely repeats its code; the loop
      // alternates between the two.
      list.push_back(watchStock(code, i % 2 ? code : QString()));
    }
    store(list);
    auto n = make();
    const auto &stocks = n->state().stocks;
    if (nameless == 20) {
      EXPECT_EQ(stocks.size(), 22u);
      EXPECT_FALSE(log.contains(QStringLiteral("无效数据")));
    } else {
      // The entry whose garbled name is blanked afterwards survives the cleaning.
      EXPECT_EQ(n->state().codes(), (QStringList{"sh600519", "sz000001"}));
      // The count is 21, not 22: the garbled name still counts as a name when the cleaning runs.
      EXPECT_TRUE(log.contains(QStringLiteral("[watchlist] 检测到 21 条无效数据, 执行清理")));
    }
    EXPECT_EQ(stocks[0].name, "贵州茅台");
    EXPECT_EQ(stocks[1].name, "");
    EXPECT_TRUE(log.contains(QStringLiteral("[watchlist] 检测到 1 条乱码名称, 清除旧数据")));
    // What the restore repaired is also written back, not just corrected in memory.
    EXPECT_EQ(storedStocks(), stocks);
  }

  // Stored text that is no list, or no JSON, is no list.
  for (const char *text : {"{\"a\":1}", "not json"}) {
    QCoro::waitFor(pq::StorageService::set(pq::WatchlistNotifier::storageKey, QString(text)));
    EXPECT_TRUE(make()->state().stocks.empty()) << text;
  }
}

TEST_F(WatchlistNotifierTest, SyncFromServerKeepsLocalOrderAndPinsAndAppendsTheServersOthers) {
  auto a = watchStock("sh600519", "贵州茅台", true, 5, 1257.0);
  store({a, watchStock("sh601318", "中国平安", false, 6),
         watchStock("sz000001", "平安银行", false, 7)});
  auto n = make();
  pqtest::LogCapture log;
  // Codes are trimmed, lowercased, given a missing market prefix and deduplicated, and blanks are
  // dropped, so these five entries stand for three codes. The local sh601318 is not among them and
  // goes.
  n->syncFromServer({" sz000001 ", "", "600519", "SZ300750", "sz000001"},
                    {{"sz300750", "宁德时代"}, {"sh600519", "茅台(服务端)"}},
                    {{"sh600519", 9000}, {"sz000001", 0}, {"sz300750", 8000}});
  const auto &s = n->state().stocks;
  ASSERT_EQ(n->state().codes(), (QStringList{"sh600519", "sz000001", "sz300750"}));
  EXPECT_EQ(s[0], a.copyWith({.addedAt = 9000}));  // name, pin and quote kept
  EXPECT_EQ(s[1].addedAt, 7);                      // a time of 0 is no time
  EXPECT_EQ(s[2], watchStock("sz300750", "宁德时代", false, 8000));
  EXPECT_TRUE(log.contains(QStringLiteral("[watchlist] syncFromServer: 服务端 3 只 → 本地 3 只")));
  EXPECT_EQ(storedStocks(), s);
}

TEST_F(WatchlistNotifierTest, SyncFromFavoritesTakesTheServersOrderAndPinsAndKeepsQuotes) {
  auto a = watchStock("sh600519", "贵州茅台", true, 5, 1257.0);
  auto b = watchStock("sz000001", "平安银行", false, 6, 12.5);
  store({a, b, watchStock("sh601318", "中国平安")});
  auto n = make();
  // Unlike syncFromServer(), the server's pin and any non-empty name win here. A time of 0 keeps
  // the local one, so b stays at 6.
  n->syncFromFavorites({
      {"SZ000001", "平安银行(新)", 0, true},
      {"qh:SHFE:rb2705", "螺纹钢2705", 0, false},
      {"600519", "", 9000, false},
      {"sh600519", "重复", 1, true},  // a second entry for a code is ignored
  });
  const auto &s = n->state().stocks;
  ASSERT_EQ(n->state().codes(), (QStringList{"sz000001", "qh:SHFE:rb2705", "sh600519"}));
  EXPECT_EQ(s[0], b.copyWith({.name = QStringLiteral("平安银行(新)"), .isPinned = true}));
  // A new favourite without a time is expected with an addedAt of 0, not the clock's now. The
  // futures code keeps its mixed case.
  EXPECT_EQ(s[1], watchStock("qh:SHFE:rb2705", "螺纹钢2705"));
  EXPECT_EQ(s[2], a.copyWith({.addedAt = 9000, .isPinned = false}));
  EXPECT_EQ(storedStocks(), s);
}

TEST_F(WatchlistNotifierTest, QuotesApplyByCodeAndAreStoredOnlyWhenANameChanged) {
  store({watchStock("sh600519", "贵州茅台"), watchStock("sz000001")});
  auto n = make();
  const auto before = stored();

  auto quote = watchStock("sh600519", "", false, 0, 1257.42);
  quote.volume = 100;
  n->updateQuotes({quote, watchStock("sh999999", "不在列表", false, 0, 3)});
  EXPECT_EQ(n->state().stocks[0].name, "贵州茅台");  // an empty quote name keeps the stored one
  EXPECT_EQ(n->state().stocks[0].price, 1257.42);
  EXPECT_EQ(n->state().stocks[0].volume, 100.0);
  EXPECT_EQ(n->state().codes(), (QStringList{"sh600519", "sz000001"}));
  // The price changed in memory only; storage still holds the list from before the quote.
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(notified, 1);

  n->updateQuotes({watchStock("sz000001", "平安银行", false, 0, 12.5)});
  // The new name causes a write of the whole list, which also carries the earlier price of 1257.42
  // into storage.
  EXPECT_EQ(storedStocks(), n->state().stocks);
  // One notification per updateQuotes() call, however many quotes it brings.
  EXPECT_EQ(notified, 2);
}

TEST_F(WatchlistNotifierTest, StoredFormKeepsFieldOrderAndExchangeTimeWithoutAZone) {
  pq::WatchStock s = watchStock("sh600519", "贵州茅台", true, 1700000000000, 1257.42);
  s.volume = 3123400;
  s.quoteTime = QDateTime(QDate(2026, 12, 14), QTime(13, 45), QTimeZone(8 * 3600));
  const bj::object json = s.toJson();
  QStringList keys;
  // The key is a view with its own length, so the size is passed instead of relying on a
  // terminator.
  for (const auto &kv : json) keys << QString::fromUtf8(kv.key().data(), int(kv.key().size()));
  EXPECT_EQ(keys, (QStringList{"code", "name", "price", "change", "changePct", "volume", "turnover",
                               "open", "high", "low", "turnoverRate", "quoteTime", "addedAt",
                               "isPinned"}));
  // The time is written as exchange wall-clock time without an offset. The round trip below must
  // give back the same instant, so reading has to apply UTC+8 again.
  EXPECT_EQ(json.at("quoteTime").as_string(), "2026-12-14T13:45:00.000");
  // A value that is not set keeps its key and is written as null.
  EXPECT_TRUE(json.at("turnover").is_null());
  EXPECT_EQ(pq::WatchStock::fromJson(json), s);

  // Integers are numbers, missing keys take defaults, a time that does not
  // parse is none.
  const auto read = pq::WatchStock::fromJson(
      bj::parse(R"({"code":"sz000001","price":12,"quoteTime":"yesterday","addedAt":5})")
          .as_object());
  EXPECT_EQ(read, watchStock("sz000001", "", false, 5, 12));
  EXPECT_EQ(read.assetLabel(), "股票");
  // The futures prefix is recognised in either case.
  EXPECT_EQ(watchStock("QH:SHFE:rb2705").assetLabel(), "期货");
}

}  // namespace
