/*
 * Checks the light and dark switch and the look derived from it. One controller is shared by the
 * whole process; it is restored from a stored text, tells its listeners about changes and decides
 * which palette the colour getters read. Tests change it through setLight(), which also saves, or
 * through the test peer when just the state matters. buildAppTheme() turns a brightness into text
 * styles, fonts and a Qt palette, and the last test applies that to real labels. The fixture
 * starts each test dark and with storage in a folder of its own.
 */
#include "support/test_support.h"
#include "support/theme_test_peer.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/ui_fixture.h"

#include <QLabel>

#include <stdexcept>

using pq::ClientThemeController;
using pq::PqColors;
using pq::PqPalette;
using pq::StorageService;

namespace {

class ThemeTest : public pqtest::UiFixture {
 protected:
  // A reference to the shared controller: a listener left registered would carry over into the
  // next test, so the removers are kept in local variables.
  ClientThemeController &theme = ClientThemeController::instance();
};

TEST_F(ThemeTest, RestoreIsLightOnlyForTheExactTextLight) {
  const struct {
    const char *what;
    // Wrapped in a function so that each value is written when its row comes up, not while the
    // table is built.
    std::function<QCoro::Task<void>()> store;
    bool light;
  } cases[] = {
      {"light", [] { return StorageService::set("client_theme_mode", "light"); }, true},
      {"dark", [] { return StorageService::set("client_theme_mode", "dark"); }, false},
      {"other case", [] { return StorageService::set("client_theme_mode", "LIGHT"); }, false},
      {"integer", [] { return StorageService::set("client_theme_mode", 1); }, false},
      {"nothing", [] { return StorageService::remove("client_theme_mode"); }, false},
  };
  for (const auto &c : cases) {
    // Starts from the opposite of the expected answer, so restore() has to change the state
    // itself. The "dark" row, for example, begins light.
    pq::ClientThemeControllerTestPeer::setLight(!c.light);
    QCoro::waitFor(c.store());
    theme.restore();
    EXPECT_EQ(theme.isLight(), c.light) << c.what;
  }
}

TEST_F(ThemeTest, SetLightSavesAndTellsListenersOnlyOnAChange) {
  int calls = 0;
  // The remover has to be kept: the registration ends when it is destroyed.
  auto remover = theme.addListener([&] { ++calls; });

  QCoro::waitFor(theme.setLight(false));  // already dark
  EXPECT_EQ(calls, 0);
  // Asking for the current mode writes nothing either, so the key is still absent.
  EXPECT_FALSE(StorageService::get<QString>("client_theme_mode").has_value());

  QCoro::waitFor(theme.setLight(true));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(StorageService::get<QString>("client_theme_mode"), "light");

  // toggle() takes the same route as setLight(): light becomes dark, with one more call and a new
  // stored text.
  QCoro::waitFor(theme.toggle());
  EXPECT_FALSE(theme.isLight());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(StorageService::get<QString>("client_theme_mode"), "dark");
}

// Listeners run in the order they were added. On the first change "failing" throws and is logged,
// "first" still runs and removes "second" before its turn, and "scoped" ended with its block,
// which leaves two calls.
TEST_F(ThemeTest, ListenersStopWithTheirRemoverAndSurviveAFailingNeighbour) {
  QStringList calls;
  pqtest::LogCapture log;
  auto failing = theme.addListener([&] {
    calls << "failing";
    throw std::runtime_error("boom");
  });
  // Declared ahead of the listener that captures it by reference, and filled in afterwards.
  pq::ListenerRemover second;
  auto first = theme.addListener([&] {
    calls << "first";
    second.remove();  // a screen closed by the change itself
  });
  second = theme.addListener([&] { calls << "second"; });
  {
    auto scoped = theme.addListener([&] { calls << "scoped"; });
  }
  pq::ClientThemeControllerTestPeer::setLight(true);
  EXPECT_EQ(calls, (QStringList{"failing", "first"}));
  EXPECT_TRUE(log.contains("[App] theme listener error: boom"));

  calls.clear();
  failing.remove();
  // Now dark again, as listeners hear about changes only. "first" calls second.remove() a second
  // time, and that has to do nothing.
  pq::ClientThemeControllerTestPeer::setLight(false);
  EXPECT_EQ(calls, QStringList{"first"});
}

// Each row pairs a palette member with the getter of the same role. The members are compared
// directly, and the getter is then read under both modes to show that it follows the switch and
// keeps no copy.
TEST_F(ThemeTest, PalettesHoldTheExactColoursAndFollowTheSwitch) {
  const struct {
    QRgb PqPalette::*role;
    QColor (*getter)();
    QRgb light, dark;
  } roles[] = {
      {&PqPalette::bgDark, &PqColors::bgDark, 0xFFF4F7FB, 0xFF050B14},
      {&PqPalette::bgContainer, &PqColors::bgContainer, 0xFFFFFFFF, 0xFF0C1929},
      {&PqPalette::bgCard, &PqColors::bgCard, 0xFFEDF2F7, 0xFF152436},
      {&PqPalette::bgInput, &PqColors::bgInput, 0xFFF2F5F8, 0xFF152436},
      {&PqPalette::bgSoft, &PqColors::bgSoft, 0xFFE4EAF1, 0xFF1E3048},
      {&PqPalette::border, &PqColors::border, 0xFFD2DAE4, 0xFF1E3048},
      {&PqPalette::textPrimary, &PqColors::textPrimary, 0xFF152238, 0xFFFFFFFF},
      {&PqPalette::textSecondary, &PqColors::textSecondary, 0xFF52647A, 0xFF8E9DB0},
      {&PqPalette::textMuted, &PqColors::textMuted, 0xFF718096, 0xFF627B9A},
      {&PqPalette::textWeak, &PqColors::textWeak, 0xFF718096, 0xFF627B9A},
  };
  for (const auto &r : roles) {
    EXPECT_EQ(PqPalette::light.*r.role, r.light);
    EXPECT_EQ(PqPalette::dark.*r.role, r.dark);
    pq::ClientThemeControllerTestPeer::setLight(true);
    EXPECT_EQ(r.getter().rgba(), r.light);
    pq::ClientThemeControllerTestPeer::setLight(false);
    EXPECT_EQ(r.getter().rgba(), r.dark);
  }
  // These have one value each, with no light and dark pair. Red stands for a rise and green for a
  // fall, so error() shares its red with rise().
  EXPECT_EQ(PqColors::accent().rgba(), 0xFF2196F3u);
  EXPECT_EQ(PqColors::rise().rgba(), 0xFFEF4444u);
  EXPECT_EQ(PqColors::fall().rgba(), 0xFF00C853u);
  EXPECT_EQ(PqColors::error(), PqColors::rise());
}

TEST_F(ThemeTest, TextStylesAreTheBaseSizesTimesTheFontScale) {
  // Kept in a variable because the table below holds references to its styles.
  const auto t = pq::buildAppTheme(pq::Brightness::dark);
  const struct {
    const char *name;
    const pq::PqTextStyle &style;
    qreal size;
    int pixels;
    QFont::Weight weight;
    QRgb color;
  } cases[] = {
      {"headlineLarge", t.text.headlineLarge, 32.2, 32, QFont::Bold, 0xFFFFFFFF},
      {"headlineMedium", t.text.headlineMedium, 25.3, 25, QFont::Bold, 0xFFFFFFFF},
      {"titleLarge", t.text.titleLarge, 20.7, 21, QFont::DemiBold, 0xFFFFFFFF},
      {"titleMedium", t.text.titleMedium, 18.4, 18, QFont::Medium, 0xFFFFFFFF},
      {"bodyLarge", t.text.bodyLarge, 17.25, 17, QFont::Normal, 0xFFFFFFFF},
      {"labelLarge", t.text.labelLarge, 17.25, 17, QFont::DemiBold, 0xFFFFFFFF},
      {"bodyMedium", t.text.bodyMedium, 16.1, 16, QFont::Normal, 0xFF8E9DB0},
      {"bodySmall", t.text.bodySmall, 13.8, 14, QFont::Normal, 0xFF627B9A},
      {"inputHint", t.text.inputHint, 16.1, 16, QFont::Normal, 0xFF627B9A},
      {"elevatedButton", t.text.elevatedButton, 18.4, 18, QFont::Medium, 0xFFFFFFFF},
      {"textButton", t.text.textButton, 17.25, 17, QFont::Medium, 0xFF2196F3},
  };
  for (const auto &c : cases) {
    // The size is a floating-point product, so it is compared with a tolerance; the rounded pixel
    // size must match exactly.
    EXPECT_NEAR(c.style.size, c.size, 1e-9) << c.name;
    EXPECT_EQ(c.style.pixelSize(), c.pixels) << c.name;
    EXPECT_EQ(c.style.weight, c.weight) << c.name;
    EXPECT_EQ(c.style.color, c.color) << c.name;
    EXPECT_EQ(c.style.font().pixelSize(), c.pixels) << c.name;
  }
}

// Qt tries the families in order, so the position in the list decides which installed font draws
// the text. The theme's font has to carry the whole list, not just its first entry.
TEST_F(ThemeTest, FontsPutSimplifiedChineseNotoBeforeTheWindowsFonts) {
  const QStringList expected = {"Noto Sans CJK SC", "Microsoft YaHei UI", "Microsoft YaHei",
                                "SimHei", "PingFang SC"};
  EXPECT_EQ(pq::appFontFamilies(), expected);
  EXPECT_EQ(pq::buildAppTheme(pq::Brightness::dark).font.families(), expected);
}

TEST_F(ThemeTest, TheAppliedThemeStylesWidgetsFromTheSelectedPalette) {
  for (const bool light : {true, false}) {
    // Sets the controller and applies the theme to the application. The theme built below is a
    // second copy, used to look at its palette.
    useTheme(light);
    const PqPalette &p = light ? PqPalette::light : PqPalette::dark;
    const auto theme = pq::buildAppTheme(light ? pq::Brightness::light : pq::Brightness::dark);
    EXPECT_EQ(theme.palette.color(QPalette::Window).rgba(), p.bgDark);
    EXPECT_EQ(theme.palette.color(QPalette::Base).rgba(), p.bgContainer);
    EXPECT_EQ(theme.palette.color(QPalette::PlaceholderText).rgba(), p.textMuted);
    EXPECT_EQ(theme.palette.color(QPalette::Highlight).rgba(), PqColors::accentRgb);

    QLabel headline("缠论");
    headline.setProperty(pq::kTextStyleProperty, "headlineLarge");
    // The label is not shown, so it has to be polished by hand before the style reaches it. The
    // property is set first because the style is chosen by it at that moment.
    headline.ensurePolished();
    EXPECT_EQ(headline.font().pixelSize(), 32);
    EXPECT_EQ(headline.font().weight(), QFont::Bold);
    EXPECT_EQ(headline.palette().color(QPalette::WindowText).rgba(), p.textPrimary);

    QLabel hint("说明");
    hint.setProperty(pq::kTextStyleProperty, "bodySmall");
    hint.ensurePolished();
    EXPECT_EQ(hint.font().pixelSize(), 14);
    EXPECT_EQ(hint.palette().color(QPalette::WindowText).rgba(), p.textMuted);
  }
}

}  // namespace
