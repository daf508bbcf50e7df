// Renders every shared control in both themes to PNG files for a person to
// look at (folder: $PELLOQ_GALLERY_DIR, else <temp>/pelloq-gallery).
#include "ui/ui_fixture.h"
#include "ui/widgets/pq_widgets.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

// Builds each sample widget twice, once per theme, puts it in a host window of fixed size, grabs
// the window and saves the picture. A table pairs a name and size with a function that makes the
// content, and the name ends up in the file name. The checks are few: the window appears, the
// image has the expected size, a corner shows the theme's background, and the file is written. The
// theme has to be set before the content is built. Toasts are drawn over a separate window, and
// the logo mark is saved once at the end.
QString galleryDir() {
  const QString env = qEnvironmentVariable("PELLOQ_GALLERY_DIR");
  return env.isEmpty() ? QDir::temp().filePath(QStringLiteral("pelloq-gallery")) : env;
}

QIcon starIcon() {
  QPixmap pm(36, 36);
  // A new pixmap holds undefined pixels, so it is cleared before anything is drawn.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  QPolygonF star;
  // Ten corners, 36 degrees apart, alternate between radius 17 and radius 7 around the centre (18,
  // 18). The sine is subtracted because y grows downwards: i = 0 gives 90 degrees and the top tip
  // (18, 1), i = 1 gives 126 degrees and the inner corner near (13.9, 12.3). The tips stay within
  // 1 to 35, inside the 36-pixel square.
  for (int i = 0; i < 10; ++i) {
    const qreal r = i % 2 ? 7 : 17;
    const qreal a = M_PI / 2 + i * M_PI / 5;
    star << QPointF(18 + r * std::cos(a), 18 - r * std::sin(a));
  }
  p.drawPolygon(star);
  return QIcon(pm);
}

// Returns a widget without a parent; the card it is added to has to take it over. Name and code
// are stacked on the left, and the stretch pushes price and change to the right edge.
QWidget *stockRow(const QString &name, const QString &code, double price, double change) {
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto *left = new QVBoxLayout;
  auto *n = new QLabel(name);
  // The text style is chosen by a property on the label, not by setting a font here.
  n->setProperty(pq::kTextStyleProperty, "titleMedium");
  auto *c = new QLabel(code);
  c->setProperty(pq::kTextStyleProperty, "bodySmall");
  left->addWidget(n);
  left->addWidget(c);
  h->addLayout(left);
  h->addStretch(1);
  // Two fixed decimals, so 1688 is shown as "1688.00".
  auto *p = new QLabel(QString::number(price, 'f', 2));
  p->setProperty(pq::kTextStyleProperty, "titleMedium");
  auto *ch = new QLabel(pq::formatChangeText(change) + QStringLiteral("%"));
  ch->setProperty(pq::kTextStyleProperty, "labelLarge");
  // The colour depends on the change itself, so the three rows of the "cards" shot (1.5, -2 and 0)
  // show a rise, a fall and no change.
  ch->setStyleSheet(QStringLiteral("color: %1;").arg(pq::stockColor(change).name()));
  h->addWidget(p);
  h->addSpacing(16);
  h->addWidget(ch);
  return row;
}

// The content is held as a function, not as a widget: each theme needs a newly built one, and the
// host destroys it after the shot.
struct Shot {
  const char *name;
  QSize size;
  std::function<QWidget *()> build;  // the content; placed in a themed host
};

class GalleryTest : public pqtest::UiFixture {};

TEST_F(GalleryTest, RendersEveryControlInBothThemes) {
  const Shot shots[] = {
      {"logo", {360, 200}, [] { return new pq::PqLogo; }},
      {"text_fields",
       {420, 300},
       [] {
         auto *w = new QWidget;
         auto *v = new QVBoxLayout(w);
         v->setSpacing(16);
         auto *phone = new pq::PqTextField({.label = QStringLiteral("手机号"),
                                            .hint = QStringLiteral("请输入手机号"),
                                            .keyboard = pq::PqKeyboardKind::phone,
                                            .maxLength = 11});
         // Eleven digits, exactly the maximum length set above, so the field is shown full.
         phone->setText(QStringLiteral("13800138000"));
         v->addWidget(phone);
         v->addWidget(new pq::PqTextField({.label = QStringLiteral("密码"),
                                           .hint = QStringLiteral("请输入密码"),
                                           .obscured = true,
                                           .passwordToggle = true}));
         auto *focused = new pq::PqTextField({.label = QStringLiteral("图形验证码（聚焦）"),
                                              .hint = QStringLiteral("请输入验证码")});
         // This object name is what the render loop looks for when it decides whether to give a
         // field the focus.
         focused->setObjectName("focused");
         v->addWidget(focused);
         return w;
       }},
      {"primary_buttons",
       {420, 190},
       [] {
         auto *w = new QWidget;
         auto *v = new QVBoxLayout(w);
         v->setSpacing(12);
         auto *b1 = new pq::PqPrimaryButton(QStringLiteral("登录"));
         b1->setIcon(starIcon());
         v->addWidget(b1);
         auto *b2 = new pq::PqPrimaryButton(QStringLiteral("注册"));
         // Busy and disabled are separate states, so each gets a button of its own beside the
         // normal one.
         b2->setBusy(true);
         v->addWidget(b2);
         auto *b3 = new pq::PqPrimaryButton(QStringLiteral("已禁用"));
         b3->setEnabled(false);
         v->addWidget(b3);
         return w;
       }},
      {"cards",
       {420, 300},
       [] {
         auto *w = new QWidget;
         auto *v = new QVBoxLayout(w);
         auto *c1 = new pq::PqCard;
         c1->addWidget(stockRow(QStringLiteral("贵州茅台"), "sh600519", 1688.00, 1.5));
         v->addWidget(c1);
         // Margins are passed here, while the cards above and below use the defaults, so the two
         // spacings can be compared in one picture.
         auto *c2 = new pq::PqCard(QMargins(0, 4, 0, 4), QMargins(16, 12, 16, 12));
         c2->addWidget(stockRow(QStringLiteral("平安银行"), "sz000001", 10.52, -2));
         c2->setOnTap([] {});
         v->addWidget(c2);
         auto *c3 = new pq::PqCard;
         c3->addWidget(stockRow(QStringLiteral("沪深300"), "sh000300", 3500.12, 0));
         v->addWidget(c3);
         return w;
       }},
      {"empty_state",
       {420, 260},
       [] { return new pq::PqEmptyState(QStringLiteral("暂无自选股，点击右上角搜索添加")); }},
      {"text_styles",
       {420, 330},
       [] {
         auto *w = new QWidget;
         auto *v = new QVBoxLayout(w);
         v->setSpacing(2);
         // The style name is both the property value and the start of the text, so each line in
         // the picture says which style it shows. The Chinese part shows that script in the same
         // style.
         for (const char *s : {"headlineLarge", "headlineMedium", "titleLarge", "titleMedium",
                               "bodyLarge", "labelLarge", "bodyMedium", "bodySmall"}) {
           auto *l = new QLabel(QStringLiteral("%1 缠论分型笔中枢").arg(QLatin1String(s)));
           l->setProperty(pq::kTextStyleProperty, s);
           v->addWidget(l);
         }
         auto *divider = new QFrame;
         // The property is all that sets this plain frame apart as a divider; the button below is
         // marked as a text button in the same way.
         divider->setProperty("pqRole", "divider");
         v->addWidget(divider);
         auto *link = new QPushButton(QStringLiteral("忘记密码？"));
         link->setProperty("pqRole", "text");
         v->addWidget(link, 0, Qt::AlignLeft);
         return w;
       }},
      {"responsive_center_login",
       {900, 560},
       [] {
         auto *form = new QWidget;
         auto *v = new QVBoxLayout(form);
         v->setSpacing(16);
         v->addWidget(new pq::PqLogo);
         v->addWidget(new pq::PqTextField(
             {.label = QStringLiteral("手机号"), .hint = QStringLiteral("请输入手机号")}));
         v->addWidget(new pq::PqTextField({.label = QStringLiteral("密码"),
                                           .hint = QStringLiteral("请输入密码"),
                                           .obscured = true,
                                           .passwordToggle = true}));
         v->addWidget(new pq::PqPrimaryButton(QStringLiteral("登录")));
         // The shot is 900 wide, far wider than the others, to leave room at both sides of the
         // centred form.
         return new pq::ResponsiveCenter(form);
       }},
  };

  const QDir out(galleryDir());
  // Creates the folder and its parents, and succeeds if it already exists. Without it no picture
  // could be saved, so the test stops here.
  ASSERT_TRUE(out.mkpath("."));
  for (const bool light : {false, true}) {
    // Comes before any widget of this round is made, so that colours read during construction,
    // such as the one in stockRow(), belong to the right theme.
    useTheme(light);
    const char *themeName = light ? "light" : "dark";
    for (const auto &shot : shots) {
      // Lives for one shot only: when it goes out of scope, it deletes the content added to its
      // layout.
      QWidget host;
      host.setAutoFillBackground(true);
      auto *v = new QVBoxLayout(&host);
      v->setContentsMargins(16, 16, 16, 16);
      v->addWidget(shot.build());
      // Fixes the size so that the layout cannot stretch the window, which the size check on the
      // grabbed image relies on.
      host.setFixedSize(shot.size);
      host.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
      // Null for every shot except "text_fields", the only one with that object name. The window
      // is activated first because a field in an inactive window does not show the focus.
      if (auto *f = host.findChild<pq::PqTextField *>("focused")) {
        host.activateWindow();
        f->lineEdit()->setFocus();
        // Lets the focus change be handled and painted before the grab.
        QTest::qWait(20);
      }
      const QImage img = host.grab().toImage();
      // Holds at a device pixel ratio of 1; on a scaled display the grabbed image would have more
      // pixels than the window's size.
      EXPECT_EQ(img.size(), shot.size) << shot.name;
      // The pixel (2, 2) lies inside the 16-pixel margin, where the content does not reach, so it
      // shows pure background. The same accessor is compared in both rounds, so it has to return
      // the colour of the current theme.
      EXPECT_EQ(img.pixelColor(2, 2).rgb(), pq::PqColors::bgDark().rgb()) << shot.name;
      // The "cards" shot in the first round, for example, becomes cards_dark.png.
      const QString file = out.filePath(QStringLiteral("%1_%2.png").arg(shot.name, themeName));
      EXPECT_TRUE(img.save(file)) << qPrintable(file);
    }

    QWidget window;  // a toast over a window
    window.setAutoFillBackground(true);
    window.setFixedSize(420, 220);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A long display time, so the toast is still up when the window is grabbed in the next
    // statement.
    pq::showToast(&window, QStringLiteral("已添加到自选：贵州茅台"), 10000);
    EXPECT_TRUE(window.grab().toImage().save(
        out.filePath(QStringLiteral("toast_%1.png").arg(QLatin1String(themeName)))));
  }
  // Outside the theme loop: the mark is written once, without a theme in its name.
  EXPECT_TRUE(pq::pqLogoPixmap(256).save(out.filePath(QStringLiteral("logo_mark_256.png"))));
  std::printf("gallery written to %s\n", qPrintable(out.absolutePath()));
}

}  // namespace
