// Type-to-open: keys typed outside a text field open the finder, which
// answers from memory at once and from the server as it replies (only the
// latest text's reply), and opens the choice.
#include "ui/widgets/code_finder.h"
#include "ui/ui_fixture.h"

#include "support/fake_search_source.h"
#include "support/stand_in_harness.h"
#include "ui/app/app_fake_navigator.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

using pq::CodeFinder;
using pq::CodeIndexEntry;
using pqtest::contract;
using pqtest::spinUntil;
using pqtest::stockResult;

QStringList codes(const CodeFinder &f) {
  QStringList out;
  for (const auto &e : f.entries()) out << e.code;
  return out;
}

class CodeFinderTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    auto *column = new QVBoxLayout(&screen);
    button = new QPushButton(QStringLiteral("按钮"), &screen);
    edit = new QLineEdit(&screen);
    column->addWidget(button);
    column->addWidget(edit);
    column->addStretch(1);
    screen.resize(900, 600);
    index.add({CodeIndexEntry::of(QStringLiteral("sh600519"), QStringLiteral("贵州茅台")),
               CodeIndexEntry::of(QStringLiteral("sh601318"), QStringLiteral("中国平安"))});
    pq::CodeFinderOptions options;
    options.debounce = std::chrono::milliseconds(30);
    finder = CodeFinder::install(
        &screen, fake.source(), index, [this](const CodeIndexEntry &e) { opened.push_back(e); },
        options);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    button->setFocus();
  }
  // Lets the debounce run out: the loop runs at least that long, then once
  // more, so the timer has fired even when the machine was too busy to run
  // the loop in time.
  static void pause() {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 60) spinUntil([] { return false; }, 5);
    QCoreApplication::processEvents();
  }
  void answerLatest(std::vector<pq::StockSearchResult> stocks,
                    QList<pq::FuturesInstrument> futures = {}) {
    fake.calls().stocks.back().answer(std::move(stocks));
    pq::FuturesInstrumentPage page;
    page.instruments = std::move(futures);
    fake.calls().futures.back().answer(page);
  }

  QWidget screen;
  QPushButton *button;
  QLineEdit *edit;
  pq::CodeIndex index;
  pqtest::FakeSearchSource fake;
  CodeFinder *finder;
  std::vector<CodeIndexEntry> opened;
};

TEST_F(CodeFinderTest, LettersAndDigitsOutsideTextFieldsOpenIt) {
  QTest::keyClick(edit, Qt::Key_6);
  EXPECT_FALSE(finder->isVisible()) << "a text field keeps its keys";
  EXPECT_EQ(edit->text(), QStringLiteral("6"));
  QTest::keyClick(button, Qt::Key_C, Qt::ControlModifier);
  EXPECT_FALSE(finder->isVisible()) << "shortcuts are not typing";
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_FALSE(finder->isVisible());

  QTest::keyClick(button, Qt::Key_6);
  ASSERT_TRUE(finder->isVisible());
  EXPECT_EQ(finder->field()->text(), QStringLiteral("6"));
  EXPECT_TRUE(finder->field()->hasFocus());
  // At the lower right of the screen.
  EXPECT_EQ(finder->geometry().right(), screen.width() - CodeFinder::kMargin - 1);
  EXPECT_EQ(finder->geometry().bottom(), screen.height() - CodeFinder::kMargin - 1);
  QTest::keyClick(finder->field(), Qt::Key_Escape);
  EXPECT_FALSE(finder->isVisible());
  EXPECT_TRUE(finder->field()->text().isEmpty());

  screen.hide();
  QTest::keyClick(button, Qt::Key_A);
  EXPECT_FALSE(finder->isVisible()) << "only on the screen shown";
}

TEST_F(CodeFinderTest, ListsFromMemoryAtOnceThenTheServersMatches) {
  QTest::keyClick(button, Qt::Key_6);
  EXPECT_EQ(codes(*finder), (QStringList{"sh600519", "sh601318"})) << "before any reply";
  EXPECT_TRUE(finder->isSearching());
  pause();
  ASSERT_EQ(fake.calls().stocks.size(), 1u);
  ASSERT_EQ(fake.calls().futures.size(), 1u);
  EXPECT_EQ(fake.calls().stocks[0].text, QStringLiteral("6"));
  answerLatest({stockResult("sh", "600000", "浦发银行"), stockResult("sh", "600519", "贵州茅台")},
               {contract("qh:CFFEX:IF2609", "IF2609", "CFFEX", "沪深300指数2609")});
  ASSERT_TRUE(spinUntil([&] { return !finder->isSearching(); }, 5000));
  EXPECT_EQ(codes(*finder), (QStringList{"sh600000", "sh600519", "qh:CFFEX:IF2609"}))
      << "stocks before futures, in the server's order";
  EXPECT_EQ(finder->entries()[2].label, QStringLiteral("IF2609"));

  // Typed again later, the kept reply answers without asking.
  QTest::keyClick(finder->field(), Qt::Key_Escape);
  QTest::keyClick(button, Qt::Key_6);
  EXPECT_FALSE(finder->isSearching());
  EXPECT_EQ(codes(*finder), (QStringList{"sh600000", "sh600519", "qh:CFFEX:IF2609"}));
  pause();
  EXPECT_EQ(fake.calls().stocks.size(), 1u);
}

TEST_F(CodeFinderTest, OnlyTheLatestTextsReplyIsShown) {
  QTest::keyClick(button, Qt::Key_9);
  pause();
  QTest::keyClick(finder->field(), Qt::Key_0);
  pause();
  ASSERT_EQ(fake.calls().stocks.size(), 2u);
  EXPECT_EQ(fake.calls().stocks[1].text, QStringLiteral("90"));
  // "90" answers first, then the slow "9".
  answerLatest({stockResult("sz", "900901", "云赛B股")});
  ASSERT_TRUE(spinUntil([&] { return !finder->isSearching(); }, 5000));
  fake.calls().stocks[0].answer({stockResult("sz", "000999", "华润三九")});
  pq::FuturesInstrumentPage none;
  fake.calls().futures[0].answer(none);
  pause();
  EXPECT_EQ(codes(*finder), QStringList{"sz900901"});
  // The late reply is still worth remembering for its own text.
  EXPECT_TRUE(index.lookup(QStringLiteral("9")).exact);
}

TEST_F(CodeFinderTest, EnterBeforeAnyMatchOpensTheFirstMatchWhenItArrives) {
  for (const auto key : {Qt::Key_3, Qt::Key_0, Qt::Key_0, Qt::Key_7, Qt::Key_5, Qt::Key_0})
    QTest::keyClick(finder->isVisible() ? static_cast<QWidget *>(finder->field()) : button, key);
  EXPECT_EQ(finder->field()->text(), QStringLiteral("300750"));
  EXPECT_TRUE(finder->entries().empty());
  QTest::keyClick(finder->field(), Qt::Key_Return);
  EXPECT_TRUE(opened.empty());
  pause();
  answerLatest({stockResult("sz", "300750", "宁德时代")});
  ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }, 5000));
  EXPECT_EQ(opened[0].code, QStringLiteral("sz300750"));
  EXPECT_EQ(opened[0].name, QStringLiteral("宁德时代"));
  EXPECT_FALSE(finder->isVisible());
}

TEST_F(CodeFinderTest, ArrowsChooseAndTheDefaultOpensTheKLineScreen) {
  pqtest::FakeNavigator nav;
  screen.hide();
  QWidget other;
  other.resize(600, 400);
  auto *plain = CodeFinder::install(&other, fake.source(), index);
  other.show();
  plain->start(QStringLiteral("6"));
  QTest::keyClick(plain->field(), Qt::Key_Down);
  QTest::keyClick(plain->field(), Qt::Key_Down);
  EXPECT_EQ(plain->currentRow(), 0) << "wraps round the two entries";
  QTest::keyClick(plain->field(), Qt::Key_Up);
  QTest::keyClick(plain->field(), Qt::Key_Return);
  EXPECT_EQ(nav.calls, QStringList{QStringLiteral(
                           "push /kline?code=sh601318&name=%E4%B8%AD%E5%9B%BD%E5%B9%B3%E5%AE%89")});
  EXPECT_FALSE(plain->isVisible());
}

// "000001" is both an index (Shanghai) and a bank (Shenzhen): the server's
// market keeps them apart, in the list and in what opens.
TEST_F(CodeFinderTest, AnIndexAndAStockOfTheSameDigitsStayTwoCodesOfTheirMarkets) {
  index.add({CodeIndexEntry::of(QStringLiteral("sz000001"), QStringLiteral("平安银行"))});
  finder->start(QStringLiteral("000001"));
  EXPECT_EQ(codes(*finder), QStringList{"sz000001"}) << "memory: the bank the watchlist knows";
  pause();
  answerLatest({stockResult("sh", "000001", "上证指数"), stockResult("sz", "000001", "平安银行")});
  ASSERT_TRUE(spinUntil([&] { return !finder->isSearching(); }, 5000));
  EXPECT_EQ(codes(*finder), (QStringList{"sh000001", "sz000001"}));
  EXPECT_EQ(finder->entries()[0].name, QStringLiteral("上证指数"));
  EXPECT_EQ(finder->entries()[1].name, QStringLiteral("平安银行"));
  QTest::keyClick(finder->field(), Qt::Key_Return);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].code, QStringLiteral("sh000001"));
  // Learnt from the reply: the index keeps its name beside the bank's.
  EXPECT_EQ(index.lookup(QStringLiteral("上证")).entries.front().code, QStringLiteral("sh000001"));
}

}  // namespace
