// The search sheet against a source the test answers: the hot lists before
// typing, the debounced search whose late replies are dropped, the two
// kinds, futures pages, followed entries and the hand-over of the choice.
#include "ui/home/search_stock_dialog.h"
#include "ui/ui_fixture.h"

#include "support/fake_search_source.h"
#include "support/stand_in_harness.h"
#include "ui/home/search_tile.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using pq::SearchStockDialog;
using pq::SearchTile;
using pqtest::contract;
using pqtest::spinUntil;
using pqtest::stockResult;
using Kind = SearchStockDialog::Kind;

QStringList titles(const SearchStockDialog &d) {
  QStringList out;
  for (auto *t : d.tiles()) out << t->content().title;
  return out;
}

class SearchSheetTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    host.resize(1000, 760);
    host.show();
  }
  SearchStockDialog *open() {
    pq::SearchStockDialogOptions options;
    options.debounce = std::chrono::milliseconds(40);
    sheet = SearchStockDialog::show(
        &host, fake.source(), [this] { return followed; },
        [this](const pq::StockSearchResult &r) {
          chosen.push_back(r);
          closedWhenChosen = !sheet || !sheet->isVisible();
        },
        options);
    return sheet;
  }
  void type(const QString &text) { sheet->searchField()->setText(text); }
  // Lets the debounce run out: the loop runs at least that long, then once
  // more, so the timer has fired even when the machine was too busy to run
  // the loop in time.
  static void pause() {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 80) spinUntil([] { return false; }, 5);
    QCoreApplication::processEvents();
  }

  QWidget host;
  pqtest::FakeSearchSource fake;
  QStringList followed;
  QPointer<SearchStockDialog> sheet;
  std::vector<pq::StockSearchResult> chosen;
  bool closedWhenChosen = false;
};

TEST_F(SearchSheetTest, TypingSearchesOnceAfterAPause) {
  open();
  type(QStringLiteral("6"));
  type(QStringLiteral("60"));
  pause();
  ASSERT_EQ(fake.calls().stocks.size(), 1u);
  EXPECT_EQ(fake.calls().stocks[0].text, QStringLiteral("60"));
  EXPECT_TRUE(sheet->isSearching());
  EXPECT_TRUE(sheet->tiles().isEmpty());
  fake.calls().stocks[0].answer({stockResult("sh", "600519", "贵州茅台")});
  ASSERT_TRUE(spinUntil([&] { return !sheet->isSearching(); }, 5000));
  ASSERT_EQ(sheet->tiles().size(), 1);
  const auto &c = sheet->tiles()[0]->content();
  EXPECT_EQ(c.boxText, QStringLiteral("SH"));
  EXPECT_EQ(c.title, QStringLiteral("贵州茅台"));
  EXPECT_EQ(c.subtitle, QStringLiteral("sh600519"));
}

// "000001" is both an index (Shanghai) and a bank (Shenzhen): each result
// keeps its market, in the list, in the followed mark and in the choice.
TEST_F(SearchSheetTest, AnIndexAndAStockOfTheSameDigitsAreTwoResultsOfTheirMarkets) {
  followed = {QStringLiteral("sz000001")};
  open();
  type(QStringLiteral("000001"));
  pause();
  ASSERT_EQ(fake.calls().stocks.size(), 1u);
  fake.calls().stocks[0].answer(
      {stockResult("sh", "000001", "上证指数"), stockResult("sz", "000001", "平安银行")});
  ASSERT_TRUE(spinUntil([&] { return !sheet->isSearching(); }, 5000));
  ASSERT_EQ(sheet->tiles().size(), 2);
  const struct {
    const char *box, *title, *subtitle;
    bool followed;
  } shown[] = {{"SH", "上证指数", "sh000001", false}, {"SZ", "平安银行", "sz000001", true}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(shown[i].title);
    const auto &c = sheet->tiles()[i]->content();
    EXPECT_EQ(c.boxText, QString::fromUtf8(shown[i].box));
    EXPECT_EQ(c.title, QString::fromUtf8(shown[i].title));
    EXPECT_EQ(c.subtitle, QString::fromUtf8(shown[i].subtitle));
    EXPECT_EQ(c.followed, shown[i].followed);
  }
  QTest::mouseClick(sheet->tiles()[0], Qt::LeftButton);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].market + chosen[0].code, QStringLiteral("sh000001"));
}

TEST_F(SearchSheetTest, OnlyTheReplyToTheLatestSearchIsShown) {
  open();
  type(QStringLiteral("6"));
  pause();
  type(QStringLiteral("60"));
  pause();
  ASSERT_EQ(fake.calls().stocks.size(), 2u);
  auto &slow = fake.calls().stocks[0];
  auto &latest = fake.calls().stocks[1];

  // The earlier search answering first must not show while the latest runs...
  slow.answer({stockResult("sz", "000001", "平安银行"), stockResult("sh", "601318", "中国平安")});
  pqtest::spinUntil([] { return false; }, 30);
  EXPECT_TRUE(sheet->isSearching());
  EXPECT_TRUE(sheet->tiles().isEmpty());
  // ...and the latest reply stays when an earlier one comes after it.
  latest.answer({stockResult("sh", "600519", "贵州茅台")});
  ASSERT_TRUE(spinUntil([&] { return !sheet->isSearching(); }, 5000));
  EXPECT_EQ(titles(*sheet), QStringList{QStringLiteral("贵州茅台")});

  type(QStringLiteral("600"));
  pause();
  type(QStringLiteral("6000"));
  pause();
  fake.calls().stocks[3].answer({stockResult("sh", "600000", "浦发银行")});
  ASSERT_TRUE(spinUntil([&] { return !sheet->isSearching(); }, 5000));
  fake.calls().stocks[2].answer({stockResult("sh", "600519", "贵州茅台")});
  pqtest::spinUntil([] { return false; }, 30);
  EXPECT_EQ(titles(*sheet), QStringList{QStringLiteral("浦发银行")});
}

TEST_F(SearchSheetTest, FailedSearchesAndEmptyListsExplainThemselves) {
  open();
  EXPECT_EQ(sheet->emptyText(), QStringLiteral("输入关键词搜索\n或稍后加载热门股票"));
  fake.hot(QStringLiteral("gp"))->fail(QStringLiteral("未连接"));
  type(QStringLiteral("zzz"));
  pause();
  fake.calls().stocks[0].fail(QStringLiteral("请求超时"));
  ASSERT_TRUE(spinUntil([&] { return !sheet->isSearching(); }, 5000));
  EXPECT_EQ(sheet->emptyText(), QStringLiteral("未找到相关股票\n请检查代码或名称"));

  sheet->setKind(Kind::futures);
  fake.hot(QStringLiteral("qh"))->answer({});
  ASSERT_TRUE(spinUntil([&] { return fake.calls().futures.size() == 1; }, 5000))
      << "an empty hot list falls back to tradable contracts";
  EXPECT_EQ(fake.calls().futures[0].limit, 15);
  fake.calls().futures[0].fail(QStringLiteral("请求超时"));
  ASSERT_TRUE(spinUntil([&] { return !sheet->isLoadingHotFutures(); }, 5000));
  EXPECT_EQ(sheet->emptyText(), QStringLiteral("热门期货暂时不可用\n仍可输入合约代码搜索"));
  type(QStringLiteral("zz"));
  pause();
  fake.calls().futures[1].answer({});
  ASSERT_TRUE(spinUntil([&] { return !sheet->isSearching(); }, 5000));
  EXPECT_EQ(sheet->emptyText(), QStringLiteral("未找到可交易的期货合约"));
}

TEST_F(SearchSheetTest, FuturesShowHotContractsUntilTypedAndAgainWhenCleared) {
  open();
  // Both hot lists load at once; the futures one is there when switching.
  fake.hot(QStringLiteral("qh"))
      ->answer({{QStringLiteral("qh:SHFE:rb2705"), QStringLiteral("螺纹钢2705"), 9},
                {QStringLiteral("qh:IF2609"), QString(), 2}});
  type(QStringLiteral("60"));
  sheet->kindButton(Kind::futures)->click();
  EXPECT_EQ(sheet->kind(), Kind::futures);
  EXPECT_TRUE(sheet->searchField()->text().isEmpty()) << "switching clears the text";
  EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("搜索期货"));
  EXPECT_EQ(sheet->searchField()->placeholderText(),
            QStringLiteral("输入期货合约代码或名称（如 IF2608）"));
  pause();
  EXPECT_TRUE(fake.calls().stocks.empty()) << "the stock text typed before is not searched";
  EXPECT_EQ(sheet->headingText(), QStringLiteral("热门期货"));
  ASSERT_EQ(sheet->tiles().size(), 2);
  const auto &three = sheet->tiles()[0]->content();
  EXPECT_EQ(three.boxText, QStringLiteral("SHFE"));
  EXPECT_EQ(three.subtitle, QStringLiteral("rb2705 · 9人收藏"));
  const auto &two = sheet->tiles()[1]->content();
  EXPECT_EQ(two.boxText, QStringLiteral("期货"));
  EXPECT_EQ(two.title, QStringLiteral("qh:IF2609")) << "no name: the instrument";

  type(QStringLiteral("rb"));
  pause();
  ASSERT_EQ(fake.calls().futures.size(), 1u);
  EXPECT_EQ(fake.calls().futures[0].limit, 50);
  fake.calls().futures[0].answer({{contract("qh:SHFE:rb2705", "rb2705", "SHFE", "螺纹钢2705"),
                                   contract("qh:SHFE:rb2710", "rb2710", "SHFE", "")}});
  ASSERT_TRUE(spinUntil([&] { return !sheet->isSearching(); }, 5000));
  ASSERT_EQ(sheet->tiles().size(), 2);
  EXPECT_EQ(sheet->tiles()[0]->content().subtitle, QStringLiteral("rb2705 · 到期 2027-05-15"));
  EXPECT_EQ(sheet->tiles()[1]->content().title, QStringLiteral("rb2710"));

  type(QString());
  EXPECT_FALSE(sheet->hasSearched());
  EXPECT_EQ(sheet->headingText(), QStringLiteral("热门期货"));
  EXPECT_EQ(sheet->tiles().size(), 2);
}

TEST_F(SearchSheetTest, FuturesResultsComeAPageAtATime) {
  open();
  sheet->setKind(Kind::futures);
  type(QStringLiteral("a"));
  pause();
  pq::FuturesInstrumentPage first;
  for (int i = 0; i < 50; ++i)
    first.instruments << contract("qh:DCE:a2701", "a2701", "DCE", "豆一");
  first.hasMore = true;
  fake.calls().futures.back().answer(first);
  ASSERT_TRUE(spinUntil([&] { return sheet->moreButton() != nullptr; }, 5000));
  sheet->moreButton()->click();
  const auto &next = fake.calls().futures.back();
  EXPECT_EQ(next.text, QStringLiteral("a"));
  EXPECT_EQ(next.offset, 50);
  pq::FuturesInstrumentPage last;
  last.instruments << contract("qh:DCE:a2709", "a2709", "DCE", "豆一2709");
  fake.calls().futures.back().answer(last);
  ASSERT_TRUE(spinUntil([&] { return sheet->tiles().size() == 51; }, 5000));
  EXPECT_EQ(sheet->moreButton(), nullptr) << "the last page";
}

TEST_F(SearchSheetTest, FollowedEntriesAreMarkedAndTheChoiceComesAfterTheSheetCloses) {
  followed = {QStringLiteral("sh600519")};
  open();
  fake.hot(QStringLiteral("gp"))
      ->answer({{QStringLiteral("600519"), QStringLiteral("贵州茅台"), 12},
                {QStringLiteral("sz300750"), QStringLiteral("宁德时代"), 3}});
  ASSERT_TRUE(spinUntil([&] { return sheet->tiles().size() == 2; }, 5000));
  EXPECT_EQ(sheet->headingText(), QStringLiteral("热门股票"));
  EXPECT_TRUE(sheet->tiles()[0]->content().followed) << "a bare code in server form";
  EXPECT_EQ(sheet->tiles()[1]->content().note, QStringLiteral("3人收藏"));

  type(QStringLiteral("茅台"));
  pause();
  fake.calls().stocks[0].answer(
      {stockResult("sh", "600519", "贵州茅台"), stockResult("sz", "000858", "五粮液")});
  ASSERT_TRUE(spinUntil([&] { return sheet->tiles().size() == 2 && !sheet->isSearching(); }, 5000));
  SearchTile *kept = sheet->tiles()[0];
  EXPECT_TRUE(kept->content().followed);
  QTest::mouseClick(kept, Qt::LeftButton);
  EXPECT_TRUE(chosen.empty()) << "a followed entry cannot be chosen";
  EXPECT_TRUE(sheet->isVisible());

  QTest::mouseClick(sheet->tiles()[1], Qt::LeftButton);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], stockResult("sz", "000858", "五粮液"));
  EXPECT_TRUE(closedWhenChosen);
}

TEST_F(SearchSheetTest, ArrowsAndEnterChooseFromTheKeyboard) {
  open();
  type(QStringLiteral("银行"));
  pause();
  fake.calls().stocks[0].answer(
      {stockResult("sz", "000001", "平安银行"), stockResult("sh", "600000", "浦发银行")});
  ASSERT_TRUE(spinUntil([&] { return !sheet->isSearching(); }, 5000));
  QTest::keyClick(sheet->searchField(), Qt::Key_Down);
  QTest::keyClick(sheet->searchField(), Qt::Key_Down);
  EXPECT_TRUE(sheet->tiles()[1]->isHighlighted());
  QTest::keyClick(sheet->searchField(), Qt::Key_Return);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].code, QStringLiteral("600000"));
}

TEST_F(SearchSheetTest, ASearchAnsweredAfterTheSheetClosedChangesNothing) {
  open();
  type(QStringLiteral("60"));
  pause();
  QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
  ASSERT_FALSE(sheet->isVisible());
  // Deleted once events posted during the key's delivery run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(sheet.isNull()) << "closed sheets go away";
  fake.calls().stocks[0].answer({stockResult("sh", "600519", "贵州茅台")});
  pqtest::spinUntil([] { return false; }, 30);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(host.findChildren<QWidget *>(QStringLiteral("searchSheetScrim")).size(), 0);
}

}  // namespace
