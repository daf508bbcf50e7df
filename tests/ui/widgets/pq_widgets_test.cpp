#include "ui/widgets/pq_widgets.h"
#include "ui/ui_fixture.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QVBoxLayout>

namespace {

class PqWidgetsTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    useTheme(false);
  }
};

// Near-white pixels inside and outside a centred box.
std::pair<int, int> whiteInAndOut(const QImage &img, int box) {
  const QRect centre(img.width() / 2 - box / 2, img.height() / 2 - box / 2, box, box);
  int in = 0, out = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++(centre.contains(x, y) ? in : out);
    }
  return {in, out};
}

TEST_F(PqWidgetsTest, ABusyPrimaryButtonIsDisabledAndShowsOnlyTheSpinner) {
  int presses = 0;
  pq::PqPrimaryButton button(QStringLiteral("登录并同步自选股"), [&] { ++presses; });
  button.resize(360, pq::PqPrimaryButton::kHeight);
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

  const auto idle = whiteInAndOut(button.grab().toImage(), 28);
  EXPECT_GT(idle.second, 0) << "the text is drawn across the button";

  button.setBusy(true);
  EXPECT_FALSE(button.isEnabled());
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(presses, 0);
  const auto busy = whiteInAndOut(button.grab().toImage(), 28);
  EXPECT_GT(busy.first, 10) << "spinner in the middle";
  EXPECT_EQ(busy.second, 0) << "no text beside it";
  const qreal angle = button.spinnerAngle();
  QTest::qWait(60);
  EXPECT_NE(button.spinnerAngle(), angle) << "the spinner turns";

  button.setBusy(false);
  EXPECT_TRUE(button.isEnabled());
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

TEST_F(PqWidgetsTest, LeavingBusyRestoresTheEnabledStateFromBefore) {
  for (const bool enabledBefore : {true, false}) {
    pq::PqPrimaryButton button(QStringLiteral("提交"));
    button.setEnabled(enabledBefore);
    button.setBusy(true);
    button.setBusy(true);  // twice must not lose the state
    EXPECT_FALSE(button.isEnabled());
    button.setBusy(false);
    EXPECT_EQ(button.isEnabled(), enabledBefore);
  }
}

TEST_F(PqWidgetsTest, PrimaryButtonKeepsItsHeightAndFillsTheWidth) {
  QWidget host;
  auto *layout = new QVBoxLayout(&host);
  auto *button = new pq::PqPrimaryButton(QStringLiteral("确定"));
  layout->addWidget(button);
  host.resize(500, 300);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(button->height(), 48);
  EXPECT_EQ(button->width(),
            500 - layout->contentsMargins().left() - layout->contentsMargins().right());
}

TEST_F(PqWidgetsTest, AToastGoesAwayAfterItsTimeAndANewOneReplacesIt) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QPointer<pq::PqToast> first = pq::showToast(&window, QStringLiteral("已添加到自选"), 5000);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->parentWidget(), &window);
  EXPECT_LT(first->geometry().bottom(), window.height());

  QPointer<pq::PqToast> second = pq::showToast(&window, QStringLiteral("网络异常"), 40);
  EXPECT_TRUE(!first || !first->isVisible()) << "the older toast is replaced";
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 2000));
  EXPECT_TRUE(first.isNull());

  EXPECT_TRUE(pq::showToast(nullptr, QStringLiteral("x")).isNull());
  EXPECT_EQ(pq::kToastMs, 2000);
  EXPECT_EQ(pq::kShellToastMs, 3000);
}

TEST_F(PqWidgetsTest, ACardWithAnActionIsTappedByAClickThatStaysOnIt) {
  const struct {
    const char *what;
    bool tappable;
    QPoint press, release;
    int taps;
  } cases[] = {
      {"click inside", true, {50, 30}, {50, 30}, 1},
      {"dragged off", true, {50, 30}, {250, 30}, 0},
      {"in the outer spacing", true, {2, 2}, {2, 2}, 0},
      {"no action", false, {50, 30}, {50, 30}, 0},
  };
  for (const auto &c : cases) {
    pq::PqCard card(QMargins(8, 8, 8, 8), QMargins(16, 16, 16, 16));
    card.resize(200, 80);
    int taps = 0;
    if (c.tappable) card.setOnTap([&] { ++taps; });
    QSignalSpy spy(&card, &pq::PqCard::tapped);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QTest::mousePress(&card, Qt::LeftButton, {}, c.press);
    QTest::mouseRelease(&card, Qt::LeftButton, {}, c.release);
    EXPECT_EQ(taps, c.taps) << c.what;
    EXPECT_EQ(spy.count(), c.taps) << c.what;
  }
}

TEST_F(PqWidgetsTest, ACardPaintsItsSurfaceInsideTheOuterSpacing) {
  pq::PqCard card(QMargins(10, 10, 10, 10), QMargins(16, 16, 16, 16));
  card.resize(200, 100);
  const QImage img = card.grab().toImage();
  EXPECT_EQ(img.pixelColor(100, 50).rgba(), pq::PqColors::bgCard().rgba());
  EXPECT_EQ(img.pixelColor(100, 3).rgba(), pq::PqColors::bgDark().rgba())
      << "the outer spacing shows what is behind the card";
  EXPECT_EQ(card.contentLayout()->contentsMargins(), QMargins(26, 26, 26, 26));
}

TEST_F(PqWidgetsTest, TextFieldLimitsLengthAndTogglesHiddenText) {
  pq::PqTextField phone({.label = QStringLiteral("手机号"),
                         .hint = QStringLiteral("请输入手机号"),
                         .keyboard = pq::PqKeyboardKind::phone,
                         .maxLength = 11});
  QTest::keyClicks(phone.lineEdit(), "138001380001234");
  EXPECT_EQ(phone.text(), "13800138000");
  EXPECT_EQ(phone.label()->text(), "手机号");
  EXPECT_EQ(phone.lineEdit()->placeholderText(), "请输入手机号");
  EXPECT_TRUE(phone.lineEdit()->inputMethodHints() & Qt::ImhDialableCharactersOnly);
  EXPECT_EQ(phone.trailingAction(), nullptr);

  pq::PqTextField password({.label = QStringLiteral("密码"),
                            .hint = QStringLiteral("请输入密码"),
                            .obscured = true,
                            .passwordToggle = true});
  EXPECT_EQ(password.lineEdit()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(password.lineEdit()->inputMethodHints() & Qt::ImhSensitiveData);
  ASSERT_NE(password.trailingAction(), nullptr);
  password.trailingAction()->trigger();
  EXPECT_EQ(password.lineEdit()->echoMode(), QLineEdit::Normal);
  EXPECT_FALSE(password.lineEdit()->inputMethodHints() & Qt::ImhSensitiveData);
  password.trailingAction()->trigger();
  EXPECT_TRUE(password.isObscured());
}

TEST_F(PqWidgetsTest, ATextFieldsOwnTrailingButtonReportsItsTaps) {
  QPixmap icon(16, 16);
  icon.fill(Qt::red);
  pq::PqTextField code({.label = QStringLiteral("图形验证码"), .trailingIcon = QIcon(icon)});
  QSignalSpy spy(&code, &pq::PqTextField::trailingTriggered);
  ASSERT_NE(code.trailingAction(), nullptr);
  code.trailingAction()->trigger();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(code.isObscured());
}

TEST_F(PqWidgetsTest, ResponsiveCenterKeepsItsContentCentredAndAtMost400Wide) {
  const struct {
    int width, height;
    int contentWidth;
  } cases[] = {{300, 500, 300}, {400, 500, 400}, {1200, 800, 400}};
  for (const auto &c : cases) {
    auto *content = new QWidget;
    content->setMinimumHeight(100);
    pq::ResponsiveCenter center(content);
    center.resize(c.width, c.height);
    center.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&center));
    const QRect g = content->geometry();
    EXPECT_EQ(g.width(), c.contentWidth) << c.width;
    EXPECT_EQ(g.left(), (c.width - c.contentWidth) / 2) << c.width;
    EXPECT_EQ(g.center().y(), QRect(0, 0, c.width, c.height).center().y()) << c.width;
  }
}

TEST_F(PqWidgetsTest, LogoShowsTheMarkTheNameAndThePlatformLine) {
  pq::PqLogo logo;
  logo.resize(logo.sizeHint());
  logo.ensurePolished();
  EXPECT_EQ(logo.nameLabel()->text(), "Pelloq");
  EXPECT_EQ(logo.taglineLabel()->text(), "专业缠论技术分析平台");
  logo.nameLabel()->ensurePolished();
  logo.taglineLabel()->ensurePolished();
  EXPECT_EQ(logo.nameLabel()->font().pixelSize(), 28);
  EXPECT_EQ(logo.nameLabel()->font().weight(), QFont::Bold);
  EXPECT_EQ(logo.taglineLabel()->font().pixelSize(), 13);
  EXPECT_EQ(logo.taglineLabel()->palette().color(QPalette::WindowText),
            pq::PqColors::textSecondary());

  const QImage mark = pq::pqLogoPixmap(64).toImage();
  EXPECT_EQ(mark.size(), QSize(64, 64));
  EXPECT_EQ(mark.pixelColor(0, 0).alpha(), 0) << "rounded corner";
  EXPECT_EQ(mark.pixelColor(32, 4).alpha(), 255);
}

// The window icon and the menu's scalable icon are one mark: a pixmap at
// every size a desktop asks for, and an SVG that draws what the pixmap draws.
TEST_F(PqWidgetsTest, TheApplicationIconAndItsSvgAreTheMarkAtEverySize) {
  const QIcon icon = pq::pqLogoIcon();
  QList<QSize> sizes;
  for (const int size : pq::kPqLogoIconSizes) sizes << QSize(size, size);
  EXPECT_EQ(icon.availableSizes(), sizes);
  EXPECT_EQ(icon.pixmap(64).toImage(), pq::pqLogoPixmap(64).toImage());

  QSvgRenderer svg(pq::pqLogoSvg());
  ASSERT_TRUE(svg.isValid());
  const int side = 128;
  QImage fromSvg(side, side, QImage::Format_ARGB32_Premultiplied);
  fromSvg.fill(Qt::transparent);
  {
    QPainter p(&fromSvg);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
  }
  const QImage mark =
      pq::pqLogoPixmap(side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int differing = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const QColor a = fromSvg.pixelColor(x, y), b = mark.pixelColor(x, y);
      const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
      differing += d > 24;
    }
  EXPECT_LT(differing, side * side / 100) << "more than edge smoothing differs";
  EXPECT_EQ(fromSvg.pixelColor(0, 0).alpha(), 0) << "rounded corner";
  EXPECT_EQ(fromSvg.pixel(64, 50), pq::PqColors::riseRgb) << "the middle candle rises";
}

TEST_F(PqWidgetsTest, EmptyStateDrawsItsIconInTheMutedColour) {
  pq::PqEmptyState empty(QStringLiteral("暂无自选股"));
  empty.resize(300, 300);
  empty.ensurePolished();
  EXPECT_EQ(empty.messageLabel()->text(), "暂无自选股");
  const QImage img = empty.grab().toImage();
  bool muted = false;
  for (int y = 0; y < img.height() && !muted; ++y)
    for (int x = 0; x < img.width() && !muted; ++x)
      muted = img.pixelColor(x, y).rgb() == pq::PqColors::textMuted().rgb();
  EXPECT_TRUE(muted);
}

}  // namespace

namespace {

TEST_F(PqWidgetsTest, ExistingControlsFollowAThemeSwitch) {
  QWidget host;
  auto *layout = new QVBoxLayout(&host);
  auto *card = new pq::PqCard;
  auto *field = new pq::PqTextField({.label = QStringLiteral("手机号")});
  layout->addWidget(card);
  layout->addWidget(field);
  host.resize(300, 200);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  for (const bool light : {true, false}) {
    const pq::PqPalette &p = light ? pq::PqPalette::light : pq::PqPalette::dark;
    useTheme(light);
    const QImage img = card->grab().toImage();
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2).rgba(), p.bgCard) << light;
    EXPECT_EQ(field->label()->palette().color(QPalette::WindowText).rgba(), p.textSecondary)
        << light;
    EXPECT_EQ(host.palette().color(QPalette::Window).rgba(), p.bgDark) << light;
  }
}

}  // namespace
