#include "ui/widgets/file_dialog_room.h"

#include "ui/app/qt_chinese_texts.h"
#include "ui/ui_fixture.h"

#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <QTest>

namespace {

class FileDialogRoomTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    useTheme(false);
  }
};

// Qt's own dialog, in Chinese and in the client's theme, as a trader sees it
// when saving a screenshot: the places of the side bar and a folder path of
// an ordinary length are not cut short.
TEST_F(FileDialogRoomTest, TheSideBarsPlacesAndTheFolderPathReadWhole) {
  const auto texts = pq::installQtChineseTexts();
  ASSERT_NE(texts, nullptr);
  const QString folder = QStringLiteral("/home/trader-wang/Pictures");
  QFileDialog dialog(nullptr, QStringLiteral("保存截图"), folder + QStringLiteral("/shot.png"),
                     QStringLiteral("PNG 图片 (*.png)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  pq::giveFileDialogRoom(dialog);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  auto *sideBar = dialog.findChild<QListView *>(QStringLiteral("sidebar"));
  ASSERT_NE(sideBar, nullptr);
  ASSERT_GT(sideBar->model()->rowCount(), 0);
  for (int row = 0; row < sideBar->model()->rowCount(); ++row) {
    const QModelIndex place = sideBar->model()->index(row, 0);
    // What the item needs to show its icon and name whole, in this style.
    EXPECT_GE(sideBar->viewport()->width(), sideBar->sizeHintForIndex(place).width())
        << qPrintable(place.data().toString());
  }
  auto *lookIn = dialog.findChild<QComboBox *>(QStringLiteral("lookInCombo"));
  ASSERT_NE(lookIn, nullptr);
  EXPECT_GE(lookIn->width(), lookIn->iconSize().width() +
                                 QFontMetrics(lookIn->font()).horizontalAdvance(folder) + 40);
}

}  // namespace
