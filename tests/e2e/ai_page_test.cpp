// The AI analysis screen against the stand-in: a started analysis is drawn
// from its pushed result, the same day's analysis comes back from the cache,
// refusals show the server's text and a silent server is given up on.
#include "content_screen_fixture.h"

#include "ui/ai/ai_page.h"

#include <QLabel>

namespace {

using pq::AiPage;
using pqtest::spinUntil;
using State = pq::AiPage::AiState;

class AiScreen : public pqtest::ContentScreenTest {
 protected:
  std::unique_ptr<AiPage> open(const QString &code, const QString &name,
                               pq::AiPageOptions options = {}) {
    auto page = std::make_unique<AiPage>(*api, code, name, options);
    page->resize(1280, 744);
    page->show();
    return page;
  }
  static QStringList texts(QWidget *root, const QString &objectName) {
    QStringList out;
    for (auto *l : root->findChildren<QLabel *>(objectName))
      if (l->isVisibleTo(root)) out << l->text();
    return out;
  }
};

TEST_F(AiScreen, AnalysisIsDrawnFromThePushAndComesBackFromTodaysCache) {
  ASSERT_TRUE(signIn());
  auto page = open(QStringLiteral("600519"), QStringLiteral("贵州茅台"));
  pqtest::ToastLog toasts(page.get());
  EXPECT_EQ(page->windowTitle(), "AI分析 - 贵州茅台");
  pqtest::spinFor(300);
  ASSERT_EQ(page->state(), State::idle);  // nothing analysed today yet
  ASSERT_TRUE(page->findChild<QWidget *>("aiIdleView"));

  page->startAnalysis();
  EXPECT_EQ(page->state(), State::loading);
  ASSERT_TRUE(spinUntil([&] { return page->state() == State::done; }, 10000));
  EXPECT_TRUE(toasts.texts.contains("AI分析完成"));
  ASSERT_TRUE(page->result());
  const auto &levels = page->result()->at("priceLevels").as_array();
  ASSERT_FALSE(levels.empty());
  pqtest::spinFor(50);  // the new view is shown from the event loop
  // One card per level, each price with two decimals and its unit.
  const QStringList prices = texts(page.get(), "aiLevelPrice");
  ASSERT_EQ(prices.size(), qsizetype(levels.size()));
  const double first = levels.front().as_object().at("price").to_number<double>();
  EXPECT_EQ(prices.front(), QString::number(first, 'f', 2) + " 元");
  EXPECT_FALSE(texts(page.get(), "aiSummary").isEmpty());
  EXPECT_TRUE(log.contains("[socket] requestAIAnalysis: sh600519"));

  // Reopened the same day, in another spelling of the code: the cache answers.
  log.clear();
  auto again = open(QStringLiteral("SH600519"), QStringLiteral("贵州茅台"));
  ASSERT_TRUE(spinUntil([&] { return again->state() == State::done; }, 5000));
  EXPECT_FALSE(log.contains("requestAIAnalysis"));
  EXPECT_EQ(again->result()->at("summary"), page->result()->at("summary"));
}

TEST_F(AiScreen, RefusedAndFailedAnalysesShowTheirTextAndCanBeRetried) {
  // Connected but not signed in: the server refuses the request itself.
  bool connected = false;
  ASSERT_TRUE(pqtest::waitTask(client->connect(), &connected));
  auto refused = open(QStringLiteral("sh600519"), QStringLiteral("贵州茅台"));
  refused->startAnalysis();
  ASSERT_TRUE(spinUntil([&] { return refused->state() == State::error; }, 10000));
  EXPECT_FALSE(refused->errorText().isEmpty());
  EXPECT_FALSE(refused->errorText().startsWith("Exception: "));
  EXPECT_TRUE(refused->findChild<QWidget *>("aiRetryButton"));
  const QString refusal = refused->errorText();
  refused.reset();

  // Signed in, an unknown code: the pushed result carries the error.
  ASSERT_TRUE(signIn());
  EXPECT_NE(refusal, QString());
  auto unknown = open(QStringLiteral("sh699999"), QString());
  EXPECT_EQ(unknown->windowTitle(), "AI分析 - sh699999");
  unknown->startAnalysis();
  ASSERT_TRUE(spinUntil([&] { return unknown->state() == State::error; }, 10000));
  EXPECT_TRUE(unknown->errorText().contains("sh699999")) << qPrintable(unknown->errorText());
  // "重新分析" asks again.
  unknown->startAnalysis();
  EXPECT_EQ(unknown->state(), State::loading);
  ASSERT_TRUE(spinUntil([&] { return unknown->state() == State::error; }, 10000));
}

TEST_F(AiScreen, ASilentServerIsGivenUpOnAndALateResultStillShows) {
  ASSERT_TRUE(signIn());
  // The stand-in takes longer than this to push its result.
  auto page = open(QStringLiteral("sz000001"), QStringLiteral("平安银行"),
                   pq::AiPageOptions{std::chrono::milliseconds(150)});
  pqtest::spinFor(200);
  page->startAnalysis();
  ASSERT_TRUE(spinUntil([&] { return page->state() == State::error; }, 5000));
  EXPECT_EQ(page->errorText(), "AI分析超时，请稍后重试");
  ASSERT_TRUE(spinUntil([&] { return page->state() == State::done; }, 10000));
}

}  // namespace
