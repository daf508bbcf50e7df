// The chart help sheet: its sections and rows, how it closes, how tall it
// stands in the window and how it scrolls; and the home menu's entry to it.
#include "ui/app/app_shell_fixture.h"

#include "ui/home/home_menu.h"
#include "ui/home/index_page.h"
#include "ui/kline/kline_help_sheet.h"
#include "ui/theme/pq_palette.h"

#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

using pq::KLineHelpContent;
using pq::KLineHelpSheet;
using pqtest::spinUntil;

// Drives the sheet over a bare host widget and reads it back through content(): the scroll area
// for the moving body, the close button, the declared section titles. open() has to run first,
// because scroll(), body() and labels() dereference the sheet pointer. A test that opens the sheet
// more than once gets rid of the earlier one before the next open(), so the pointer follows the
// sheet on screen.
class KLineHelpSheetTest : public pqtest::UiFixture {
 protected:
  // The sheet goes before the base fixture tears down. Tests that closed or deleted it themselves
  // need no special case: the QPointer is null by then, and deleting null does nothing.
  void TearDown() override {
    delete sheet.data();
    UiFixture::TearDown();
  }
  // The host is sized and shown before the sheet is asked for, since the sheet's place is measured
  // against the host's rectangle on the screen. A sheet that has not risen after 2 seconds is
  // recorded with EXPECT and the pointer is still returned: ASSERT cannot be used in a function
  // that returns a value.
  KLineHelpSheet *open(QSize size) {
    host.resize(size);
    host.show();
    sheet = KLineHelpSheet::show(&host);
    // Risen: standing on the window's bottom edge.
    const QRect area(host.mapToGlobal(QPoint(0, 0)), host.size());
    // The sheet is a window, so its geometry is in global coordinates like the area.
    // QRect::bottom() is top + height - 1 on both sides: a host 800 high whose top is at 100 gives
    // 899 for both.
    EXPECT_TRUE(spinUntil([&] { return sheet->geometry().bottom() == area.bottom(); }, 2000));
    return sheet;
  }
  QScrollArea *scroll() const { return sheet->content()->scrollArea(); }
  QWidget *body() const { return scroll()->widget(); }
  // `in` must be an ancestor of `w`, as mapTo() requires. Measured in the body, the result does
  // not change when the sheet scrolls, because label and body move together.
  int topIn(QWidget *w, QWidget *in) const { return w->mapTo(in, QPoint(0, 0)).y(); }
  // Labels of the help with that object name, top to bottom.
  QList<QLabel *> labels(const char *name) const {
    QList<QLabel *> found;
    for (QLabel *l : body()->findChildren<QLabel *>(QLatin1String(name))) found << l;
    // findChildren() follows the object tree, not the screen, so the labels are sorted by where
    // they stand. Callers rely on this: titles[row.section] and last() pick headings and rows by
    // position.
    std::sort(found.begin(), found.end(),
              [&](QLabel *a, QLabel *b) { return topIn(a, body()) < topIn(b, body()); });
    return found;
  }

  QWidget host;
  // Turns null by itself when the sheet is destroyed. The closing test reads that as proof that
  // the sheet went away, and TearDown needs it to avoid a second delete.
  QPointer<KLineHelpSheet> sheet;
};

// The order is part of the expectation. Row::section counts along it from 0, and the home menu's
// test compares the sheet it opens with the same list.
const QStringList kSectionTitles = {
    QStringLiteral("快速上手"),           QStringLiteral("K线常用功能"),
    QStringLiteral("标识说明与查看方法"), QStringLiteral("数据指标说明"),
    QStringLiteral("主图符号"),           QStringLiteral("副图符号"),
    QStringLiteral("操作说明"),           QStringLiteral("其他功能与支持"),
};

TEST_F(KLineHelpSheetTest, ShowsTheSectionsInOrderWithTheirRows) {
  open({1280, 800});
  QStringList shown;
  const QList<QLabel *> titles = labels("helpSectionTitle");
  for (QLabel *t : titles) shown << t->text();
  // The headings as laid out, sorted by their height in the body, and the list the content reports
  // are checked separately. A section reported but not drawn, or drawn out of order, fails the
  // first check even if the second holds.
  EXPECT_EQ(shown, kSectionTitles);
  EXPECT_EQ(sheet->content()->sectionTitles(), kSectionTitles);

  // A few characteristic rows of each section: the label (or symbol name)
  // and the description on the same line, under the right section title.
  struct Row {
    // Counted from 0 from the top: 0 is 快速上手 and 7 is 其他功能与支持.
    int section;
    QString label;
    QString description;
  };
  const Row rows[] = {
      {0, QStringLiteral("连接状态"),
       QStringLiteral("首页右上角圆点：绿色表示已连接，红色表示连接中断")},
      {0, QStringLiteral("刷新数据"),
       QStringLiteral("首页刷新收藏和行情；K线页刷新当前标的完整数据")},
      {1, QStringLiteral("笔 / 中枢 / 跳空"), QStringLiteral("显示或隐藏对应的缠论结构")},
      {1, QStringLiteral("截图"), QStringLiteral("保存当前完整页面，包含顶部栏和当前可见内容")},
      {2, QStringLiteral("悬停2秒"), QStringLiteral("鼠标停在标识上可预览解释，移开后自动消失")},
      {2, QStringLiteral("买一 / 买二 / 卖一 / 卖二"),
       QStringLiteral("显示结构点类型、确认周期、参考价、中枢和判定原因")},
      {2, QStringLiteral("连线中间图标"),
       QStringLiteral("表示该笔起点对应的结构标志，查看方式与其他标识相同")},
      {3, QStringLiteral("振幅"),
       QStringLiteral("（最高价－最低价）÷上一根K线收盘价；表示价格波动，不是成交量变化")},
      {4, QStringLiteral("红色矩形"), QStringLiteral("上涨K线（收盘 ≥ 开盘）")},
      {4, QStringLiteral("▼ 红字 + Flag"),
       QStringLiteral("顶分型箭头（反向A/同笔/追溯/分解/突破/跳空）")},
      {4, QStringLiteral("绿色半透明矩形"), QStringLiteral("中枢（底分型开始，看涨区间）")},
      {5, QStringLiteral("白色曲线"), QStringLiteral("DIF线（MACD快线）/ VOL MA5")},
      {5, QStringLiteral("黄色标签"), QStringLiteral("十字线对应的价格/日期")},
      {6, QStringLiteral("Ctrl + 滚轮"), QStringLiteral("缩放K线（向上放大，向下缩小）")},
      {6, QStringLiteral("悬停 / 点击标识"), QStringLiteral("悬停2秒预览；点击固定显示解释")},
      {7, QStringLiteral("大盘播报"),
       QStringLiteral("查看管理员发布的市场内容和点赞数，并可保存完整页面截图")},
      {7, QStringLiteral("账号设置"), QStringLiteral("修改昵称、密码及账户相关设置")},
  };
  const QList<QLabel *> labelCells = labels("helpRowLabel");
  const QList<QLabel *> textCells = labels("helpRowText");
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label.toStdString());
    QList<QLabel *> matches;
    // Gathers each label with the wanted text before looking at places, because text alone does
    // not tell which section a label belongs to.
    for (QLabel *l : labelCells)
      // Word joiners keep a label's terms whole when it wraps.
      if (QString(l->text()).remove(QChar(0x2060)) == row.label) matches << l;
    QLabel *label = nullptr;
    for (QLabel *l : matches) {
      const int y = topIn(l, body());
      // A row belongs to a section when it stands below that heading and above the next one. For
      // the last section, 7 + 1 equals the eight titles, and the short circuit keeps titles[8]
      // from being read.
      const bool inSection =
          y > topIn(titles[row.section], body()) &&
          (row.section + 1 == titles.size() || y < topIn(titles[row.section + 1], body()));
      if (inSection) label = l;
    }
    ASSERT_NE(label, nullptr);
    // The description has to share the label's parent widget as well as match the text. The checks
    // below compare geometry(), which is relative to the parent, so rectangles from two different
    // cards would mean nothing side by side.
    const auto text = std::find_if(textCells.begin(), textCells.end(), [&](QLabel *t) {
      return t->parentWidget() == label->parentWidget() && t->text() == row.description;
    });
    ASSERT_NE(text, textCells.end());
    // Same line, the description to the right, nothing cut by its column.
    const QRect l = label->geometry(), t = (*text)->geometry();
    // Two vertical spans overlap when each starts before the other ends. A label at 10..29 and a
    // wrapped description at 10..49 pass; a description starting at 30 fails, as it would stand on
    // the next line.
    EXPECT_TRUE(l.top() <= t.bottom() && t.top() <= l.bottom());
    EXPECT_GT(t.left(), l.right());
    // heightForWidth() is what the wrapped text needs at the width it was really given. A cell
    // lower than that would cut off its last line.
    EXPECT_GE(t.height(), (*text)->heightForWidth(t.width()));
    EXPECT_GE(l.height(), label->heightForWidth(l.width()));
  }

  // The two note boxes.
  QStringList notes;
  for (QLabel *n : labels("helpNote")) notes << n->text();
  EXPECT_EQ(notes,
            (QStringList{QStringLiteral("解释用于帮助理解标注依据和缠论结构，不构成交易建议。"),
                         QStringLiteral("键盘方向键需先点击图表区域获取焦点")}));
}

TEST_F(KLineHelpSheetTest, SymbolPreviewsStandOutFromTheSheetInBothThemes) {
  // The chart draws its "white" lines and label texts dark on the light
  // theme: the previews must not vanish into a light sheet.
  const QString names[] = {QStringLiteral("白色曲线"), QStringLiteral("白色虚线"),
                           QStringLiteral("█ 蓝底白字"), QStringLiteral("红色矩形"),
                           QStringLiteral("浅灰虚线")};
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light" : "dark");
    // Set before open(), so the sheet is built under this theme and the background colour read
    // afterwards belongs to the same one.
    useTheme(light);
    open({1280, 800});
    const QColor back = pq::PqColors::bgDark();
    for (const QString &name : names) {
      SCOPED_TRACE(name.toStdString());
      QLabel *label = nullptr;
      for (QLabel *l : labels("helpRowLabel"))
        if (l->text() == name && !label) label = l;
      ASSERT_NE(label, nullptr);
      // The label's row is looked up in its card's grid instead of being worked out from
      // coordinates. The preview is then the widget in column 0 of that row.
      auto *grid = qobject_cast<QGridLayout *>(label->parentWidget()->layout());
      ASSERT_NE(grid, nullptr);
      int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
      grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
      QWidget *preview = grid->itemAtPosition(row, 0)->widget();
      ASSERT_NE(preview, nullptr);
      // Drawn over the sheet's colour, as it stands on the sheet.
      QImage image(preview->size(), QImage::Format_ARGB32);
      image.fill(back);
      // DrawChildren without DrawWindowBackground keeps the preview from painting a backdrop of
      // its own, so the colour filled in above stays behind the symbol.
      preview->render(&image, {}, {}, QWidget::DrawChildren);
      double contrast = 0;
      const double backLight = back.lightnessF();
      // Keeps the largest difference in lightness found at any pixel, so a thin line counts as
      // much as a filled box. On a back of 0.95, a stroke of 0.2 gives 0.75 and passes; one of 0.8
      // gives 0.15 and fails.
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          contrast = std::max(contrast, std::abs(image.pixelColor(x, y).lightnessF() - backLight));
      EXPECT_GT(contrast, 0.3);
    }
    // The next round must open a new sheet under the other theme, not look at this one again.
    delete sheet.data();
  }
}

TEST_F(KLineHelpSheetTest, ClosesByTheCloseIconEscapeAndAClickOutside) {
  enum class Way { closeIcon, escape, outside };
  for (const Way way : {Way::closeIcon, Way::escape, Way::outside}) {
    SCOPED_TRACE(int(way));
    open({1280, 800});
    QWidget *scrim = nullptr;
    // The dimming layer is recognised by its shape: a visible descendant whose geometry equals the
    // host's own rectangle. The sheet cannot be taken for it, since it is lower than the window.
    for (QWidget *w : host.findChildren<QWidget *>())
      if (w->isVisible() && w->geometry() == host.rect()) scrim = w;
    ASSERT_NE(scrim, nullptr);
    switch (way) {
      case Way::closeIcon:
        QTest::mouseClick(sheet->content()->closeButton(), Qt::LeftButton);
        break;
      case Way::escape:
        // From where the keys go while it is open: the scrolling body.
        EXPECT_EQ(sheet->focusWidget(), scroll());
        QTest::keyClick(scroll(), Qt::Key_Escape);
        break;
      case Way::outside:
        // The point lies in the free strip above the sheet: at 85 % of 800 the sheet is 680 high,
        // which leaves the top 120 pixels, and y is 20.
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(20, 20));
        break;
    }
    EXPECT_TRUE(spinUntil([&] { return !sheet->isVisible(); }, 2000));
    // A deleteLater() is carried out by a DeferredDelete event, which plain event processing may
    // leave waiting when no event loop has returned. Sending those events now makes the next two
    // checks independent of that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull()) << "a closed sheet goes away";
    // The host has no children of its own, so an empty list means that both the sheet and the
    // dimming layer are gone.
    EXPECT_TRUE(host.findChildren<QWidget *>().isEmpty()) << "the screen is no longer dimmed";
  }
}

TEST_F(KLineHelpSheetTest, StandsAtMostAtEightyFivePercentAndScrollsToTheLastSection) {
  for (const QSize size : {QSize(960, 640), QSize(1280, 800)}) {
    SCOPED_TRACE(size.height());
    open(size);
    // The limit is cut to whole pixels: 640 gives 544 and 800 gives 680. Together with the next
    // check, the height may be that number or one less.
    EXPECT_LE(sheet->height(), int(size.height() * KLineHelpSheet::kMaxHeightFraction));
    // The help is longer than either window: it takes the whole 85 %.
    EXPECT_GE(sheet->height(), int(size.height() * KLineHelpSheet::kMaxHeightFraction) - 1);
    EXPECT_EQ(sheet->width(), std::min(size.width(), KLineHelpSheet::kMaxWidth));

    QScrollBar *bar = scroll()->verticalScrollBar();
    // Something must be left to scroll, or the movement checks below would have no meaning.
    ASSERT_GT(bar->maximum(), 0);
    QLabel *heading = sheet->findChild<QLabel *>(QStringLiteral("helpTitle"));
    const QPoint headingAt = heading->mapTo(sheet, QPoint(0, 0));

    // The wheel and the keys move the body; the header stays.
    QWheelEvent wheel(QPointF(50, 50), scroll()->viewport()->mapToGlobal(QPointF(50, 50)), {},
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle of -120 is one notch of an ordinary wheel turned towards the user, which scrolls
    // down. The event goes to the viewport, where the wheel arrives when the pointer is over the
    // body.
    QCoreApplication::sendEvent(scroll()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    const int afterWheel = bar->value();
    QTest::keyClick(scroll(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), afterWheel);
    QTest::keyClick(scroll(), Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(heading->mapTo(sheet, QPoint(0, 0)), headingAt);

    // The last section's last card shows whole at the bottom of the view.
    const QList<QLabel *> titles = labels("helpSectionTitle");
    const QRect view = scroll()->viewport()->rect();
    // Mapped to the viewport, the rectangle takes the scroll position into account. Heading and
    // last row must both lie inside the view, so the last card is seen from its title to its end.
    const QRect last(titles.last()->mapTo(scroll()->viewport(), QPoint(0, 0)),
                     titles.last()->size());
    EXPECT_TRUE(view.contains(last));
    QLabel *lastRow = labels("helpRowText").last();
    EXPECT_EQ(lastRow->text(), QStringLiteral("修改昵称、密码及账户相关设置"));
    EXPECT_TRUE(
        view.contains(QRect(lastRow->mapTo(scroll()->viewport(), QPoint(0, 0)), lastRow->size())));
    QTest::keyClick(scroll(), Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);

    // The next size needs a sheet opened afresh; resizing under an open one is a test of its own.
    delete sheet.data();
  }
}

TEST_F(KLineHelpSheetTest, FollowsTheWindowWhenItIsResized) {
  open({1280, 800});
  // The sheet is already up and nothing opens it again, so the checks below hold only if it
  // follows the window by itself. The area is measured after this resize, not before.
  host.resize(960, 640);
  const QRect area(host.mapToGlobal(QPoint(0, 0)), host.size());
  EXPECT_TRUE(spinUntil([&] { return sheet->geometry().bottom() == area.bottom(); }, 2000));
  EXPECT_LE(sheet->height(), int(640 * KLineHelpSheet::kMaxHeightFraction));
  EXPECT_EQ(sheet->width(), std::min(960, KLineHelpSheet::kMaxWidth));
  EXPECT_EQ(sheet->geometry().center().x(), area.center().x());
}

// The home screen's menu entry, in a window with the home screen in it.
class KLineHelpFromHomeTest : public pqtest::ShellFixture {
 protected:
  // The registry has to exist before a test builds the page, whose constructor takes it by
  // reference.
  void SetUp() override {
    ShellFixture::SetUp();
    makeRegistry();
    user().setUser(pqtest::demoUser());
  }
  void TearDown() override {
    // The page was built on the registry, so it goes before the base fixture takes its own things
    // down.
    page.reset();
    ShellFixture::TearDown();
  }
  std::unique_ptr<pq::IndexPage> page;
};

TEST_F(KLineHelpFromHomeTest, TheMenuEntryOpensTheHelpSheet) {
  page = std::make_unique<pq::IndexPage>(*registry);
  page->resize(1280, 800);
  page->show();
  ASSERT_NE(page->menu()->item(QStringLiteral("help")), nullptr);
  page->menu()->item(QStringLiteral("help"))->trigger();
  KLineHelpSheet *opened = nullptr;
  // The search is repeated on each turn and its result kept in `opened`, so the test does not
  // depend on whether the sheet is created within trigger() or later.
  ASSERT_TRUE(spinUntil(
      [&] { return (opened = page->findChild<KLineHelpSheet *>()) && opened->isVisible(); }, 2000));
  EXPECT_TRUE(opened->isModal());
  EXPECT_EQ(opened->windowModality(), Qt::WindowModal);
  EXPECT_EQ(opened->content()->sectionTitles(), kSectionTitles);
  opened->reject();
}

// Pictures for a person to look at: written only when PELLOQ_SHOT_DIR names a
// folder.
TEST_F(KLineHelpFromHomeTest, Screenshots) {
  const QString dir = qEnvironmentVariable("PELLOQ_SHOT_DIR");
  // GTEST_SKIP leaves the test here, so an ordinary run writes nothing.
  if (dir.isEmpty()) GTEST_SKIP() << "set PELLOQ_SHOT_DIR to write the pictures";
  QDir().mkpath(dir);
  for (const bool light : {false, true}) {
    useTheme(light);
    for (const QSize size : {QSize(1280, 800), QSize(960, 640)}) {
      page = std::make_unique<pq::IndexPage>(*registry);
      page->resize(size);
      page->show();
      pqtest::spinFor(100);
      KLineHelpSheet *s = KLineHelpSheet::show(page.get());
      pqtest::spinFor(400);
      QScrollBar *bar = s->content()->scrollArea()->verticalScrollBar();
      const struct {
        const char *name;
        int value;
      } stops[] = {{"top", 0}, {"middle", bar->maximum() / 2}, {"bottom", bar->maximum()}};
      // Then where the longest labels and the symbol previews stand.
      QList<std::pair<QString, int>> at;
      for (const auto &stop : stops) at.append({QLatin1String(stop.name), stop.value});
      // The sections count from 0 while the file names count from 1: 2, 4 and 5 become section3,
      // section5 and section6. scrollToSection() moves the bar, and its value is kept for the
      // picture loop.
      for (const int section : {2, 4, 5}) {
        s->content()->scrollToSection(section);
        at.append({QStringLiteral("section%1").arg(section + 1), bar->value()});
      }
      // The divergence card, just above the lower panel's symbols.
      at.append({QStringLiteral("divergence"), at.last().second - 300});
      for (const auto &[stopName, value] : at) {
        // The places were gathered beforehand as plain bar values, so named stops and sections are
        // reached in the same way. A value below 0 is held at the bar's minimum by Qt.
        bar->setValue(value);
        pqtest::spinFor(50);
        // The sheet is a window of its own: drawn over the dimmed screen where
        // it stands.
        QImage image = page->grab().toImage();
        // Both origins are taken on the screen, and their difference is where the sheet's picture
        // belongs within the page's picture.
        const QPoint at = s->mapToGlobal(QPoint(0, 0)) - page->mapToGlobal(QPoint(0, 0));
        QPainter p(&image);
        p.drawPixmap(at, s->grab());
        p.end();
        // For example help-dark-1280x800-top.png. Theme, size and stop are all in the name, so no
        // picture replaces another.
        const QString name = QStringLiteral("help-%1-%2x%3-%4.png")
                                 .arg(light ? QStringLiteral("light") : QStringLiteral("dark"))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(stopName);
        ASSERT_TRUE(image.save(dir + QLatin1Char('/') + name));
      }
      // The sheet is closed and its closing given time to run before the page it stands on is
      // destroyed.
      s->reject();
      pqtest::spinFor(50);
      page.reset();
    }
  }
}

}  // namespace
