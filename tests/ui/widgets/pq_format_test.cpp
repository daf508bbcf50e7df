#include "ui/widgets/pq_format.h"
#include "support/theme_test_peer.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PqFormat, StockColorIsRedForRiseGreenForFallAndTextOtherwise) {
  const struct {
    double change;
    QRgb light, dark;
  } cases[] = {
      {0.01, 0xFFEF4444, 0xFFEF4444},  {1e9, 0xFFEF4444, 0xFFEF4444},
      {-0.01, 0xFF00C853, 0xFF00C853}, {-kInf, 0xFF00C853, 0xFF00C853},
      {0.0, 0xFF152238, 0xFFFFFFFF},   {-0.0, 0xFF152238, 0xFFFFFFFF},
      {kNaN, 0xFF152238, 0xFFFFFFFF},
  };
  for (const auto &c : cases) {
    pq::ClientThemeControllerTestPeer::setLight(true);
    EXPECT_EQ(pq::stockColor(c.change).rgba(), c.light) << c.change;
    pq::ClientThemeControllerTestPeer::setLight(false);
    EXPECT_EQ(pq::stockColor(c.change).rgba(), c.dark) << c.change;
  }
}

TEST(PqFormat, ChangeTextHasTwoDecimalsAndAPlusOnlyAboveZero) {
  const struct {
    double value;
    const char *text;
  } cases[] = {
      {1.5, "+1.50"},   {-2, "-2.00"},     {0, "0.00"},        {-0.0, "0.00"},
      {0.004, "+0.00"}, {-0.004, "-0.00"}, {12.345, "+12.35"}, {-1234.5, "-1234.50"},
      {kNaN, "--"},     {kInf, "--"},      {-kInf, "--"},
  };
  for (const auto &c : cases) EXPECT_EQ(pq::formatChangeText(c.value), c.text) << c.value;
}

TEST(PqFormat, MaskPhoneHidesTheMiddleOfNumbersOfSevenOrMore) {
  const std::pair<const char *, const char *> cases[] = {
      {"13800001234", "138****1234"}, {"1380000", "138****"}, {"123456", "123456"}, {"", ""}};
  for (const auto &[phone, shown] : cases)
    EXPECT_EQ(pq::maskPhone(QString::fromUtf8(phone)), QString::fromUtf8(shown)) << phone;
}

}  // namespace
