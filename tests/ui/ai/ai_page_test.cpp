// The AI screen's reading of results: price levels, the summary, and which
// pushed results belong to the stock on screen.
#include "support/socket_client_test_peer.h"
#include "ui/ui_fixture.h"

#include "data/api/api_service.h"
#include "data/socket/socket_client.h"
#include "support/test_support.h"
#include "ui/ai/ai_page.h"
#include "ui/ai/ai_price_level_view.h"
#include "ui/theme/pq_palette.h"

#include <boost/json.hpp>

namespace {

using State = pq::AiPage::AiState;

// The text must be valid JSON with an object at the top level.
boost::json::object obj(const char *json) {
  return boost::json::parse(json).as_object();
}

// Lower-case keys are tried before capitalised ones, and a null counts as absent:
// {"type":null,"Type":3} reads as type 3, "卖点". An unknown number, a boolean or no type at all
// falls back to "支撑", while an unknown string is shown as it stands in the secondary colour. An
// empty or missing label gives the type label plus "位", as in "止损位". A price that is not a number,
// such as "12" in quotes, shows as 0.00.
TEST(AiPriceLevels, TypeLabelColourTitleAndPriceFollowTheFirstKeyPresent) {
  const QColor red = pq::PqColors::rise(), green = pq::PqColors::fall();
  const struct {
    const char *level;
    const char *typeLabel;
    QColor color;  // invalid: the secondary text colour
    const char *title;
    const char *price;
  } cases[] = {
      {R"({"type":2,"label":"30分 3买","price":1236.234})", "买点", red, "30分 3买", "1236.23 元"},
      {R"({"type":7,"price":"12"})", "支撑", red, "支撑位", "0.00 元"},
      {R"({"type":"Foo","label":"自定"})", "Foo", QColor(), "自定", "0.00 元"},
      {R"({"type":"StopLoss","label":"","price":9.5})", "止损", green, "止损位", "9.50 元"},
      {R"({"Type":1,"Label":"压力区","Price":20})", "压力", green, "压力区", "20.00 元"},
      {R"({"type":null,"Type":3})", "卖点", green, "卖点位", "0.00 元"},
      {R"({"type":true})", "支撑", red, "支撑位", "0.00 元"},
      {R"({})", "支撑", red, "支撑位", "0.00 元"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.level);
    const pq::AiLevelView v = pq::aiLevelView(obj(c.level));
    EXPECT_EQ(v.typeLabel, QString::fromUtf8(c.typeLabel));
    // The invalid colour in the table is replaced here by the palette's secondary text colour.
    EXPECT_EQ(v.color, c.color.isValid() ? c.color : pq::PqColors::textSecondary());
    EXPECT_EQ(v.title, QString::fromUtf8(c.title));
    EXPECT_EQ(v.priceText(), QString::fromUtf8(c.price));
  }
  EXPECT_EQ(pq::aiLevelView(obj(R"({"detail":"回落有支撑"})")).detail, "回落有支撑");
}

// Each run of line breaks, "\r\n" included, becomes a single space, and blanks at both ends are
// trimmed.
TEST(AiPriceLevels, SummaryIsOneParagraph) {
  EXPECT_EQ(pq::aiSummaryText(QStringLiteral("\n 日线上涨。\r\n\r\n30分盘整。\n\n\n5分背驰。 \n")),
            "日线上涨。 30分盘整。 5分背驰。");
}

// Gives each test an API over a client that has no server to reach, so results arrive only when a
// test hands them in.
class AiPageTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    pq::SocketClientOptions options;
    options.controlUrl = QUrl(QStringLiteral("wss://127.0.0.1:9/ws"));  // nothing listens
    client = std::make_unique<pq::SocketClient>(options);
    api = std::make_unique<pq::ApiService>(*client);
  }
  void TearDown() override {
    // The API holds a reference to the client, so it goes first.
    api.reset();
    client.reset();
    UiFixture::TearDown();
  }
  std::unique_ptr<pq::SocketClient> client;
  std::unique_ptr<pq::ApiService> api;
};

// A bare number gains its market prefix and case is ignored, so "600519" takes a push for
// "sh600519". Futures codes starting with "qh:" gain no prefix. The prefix still counts, which
// keeps "sz000001" apart from "sh000001", and a page without a code takes nothing.
TEST_F(AiPageTest, PushesAreMatchedInTheStoresCodeForms) {
  const struct {
    const char *page;
    const char *pushed;
    bool taken;
  } cases[] = {
      {"600519", "sh600519", true},
      {"SH600519", "sh600519", true},
      {"sh600519", "SH600519", true},
      {"300750", "sz300750", true},
      {"qh:SHFE:rb2510", "qh:shfe:rb2510", true},  // not "shqh:..."
      {"QH:DCE:m2509", "qh:dce:m2509", true},
      {"sz000001", "sh000001", false},  // same digits, another stock
      {"600519", "sh600520", false},
      {"", "sh600519", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.page) + " <- " + c.pushed);
    // A new page per case starts idle, so a state left at idle means the push was ignored.
    pq::AiPage page(*api, QString::fromUtf8(c.page), QString());
    // The handler is called directly, without startAnalysis(), so a matching push is taken even by
    // a page that never asked.
    page._onAIResult(obj((std::string(R"({"summary":"s","code":")") + c.pushed + "\"}").c_str()));
    EXPECT_EQ(page.state(), c.taken ? State::done : State::idle);
  }
}

TEST_F(AiPageTest, PushedFailureShowsItsErrorAndAClosedScreenHearsNothing) {
  {
    pq::AiPage page(*api, QStringLiteral("600519"), QStringLiteral("贵州茅台"));
    EXPECT_EQ(page.windowTitle(), "AI分析 - 贵州茅台");
    page._onAIResult(obj(R"({"code":"sh600519","error":"分析服务繁忙"})"));
    EXPECT_EQ(page.state(), State::error);
    EXPECT_EQ(page.errorText(), "分析服务繁忙");
    // A later good result replaces the failure, in any state.
    page._onAIResult(obj(R"({"code":"sh600519","summary":"ok","priceLevels":[]})"));
    EXPECT_EQ(page.state(), State::done);
  }
  // Torn down: its listener is gone, a push reaches nobody.
  pqtest::LogCapture log;
  // Goes through the client's own dispatch, unlike the direct calls above, so a listener left
  // behind would be reached.
  pq::SocketClientTestPeer::pushAIResult(*client,
                                         boost::json::value(obj(R"({"code":"sh600519"})")));
  EXPECT_FALSE(log.contains("AI回调异常"));

  // Not connected: the request fails at once with the client's text.
  pq::AiPage page(*api, QStringLiteral("600519"), QString());
  EXPECT_EQ(page.windowTitle(), "AI分析 - 600519");
  // Runs the event loop until the coroutine finishes, so the error state can be checked straight
  // after.
  QCoro::waitFor(page.startAnalysis());
  EXPECT_EQ(page.state(), State::error);
  EXPECT_EQ(page.errorText(), "未连接服务器");
}

}  // namespace
