#include "ui/app/qt_chinese_texts.h"

#include "support/test_support.h"
#include "ui/ui_fixture.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Qt's own texts the trader meets: the save dialog of a screenshot, a
// message box's buttons, a text field's context menu.
using QtChineseTexts = pqtest::UiFixture;

TEST_F(QtChineseTexts, StandardDialogsAndTextFieldMenusReadInChinese) {
  const auto texts = pq::installQtChineseTexts();
  ASSERT_NE(texts, nullptr) << "Qt's Chinese catalogue (qt6-translations-l10n) is installed";

  QFileDialog save(nullptr, QStringLiteral("保存截图"));
  save.setOption(QFileDialog::DontUseNativeDialog);
  save.setAcceptMode(QFileDialog::AcceptSave);
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  QLineEdit field;
  const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList menuTexts;
  for (const QAction *a : menu->actions()) menuTexts << a->text();

  const struct {
    const char *where;
    QString text;
    const char *reads;
  } cases[] = {
      {"save dialog's accept button", save.labelText(QFileDialog::Accept), "保存"},
      {"save dialog's cancel button", save.labelText(QFileDialog::Reject), "取消"},
      {"save dialog's folder label", save.labelText(QFileDialog::LookIn), "查找范围"},
      {"save dialog's file type label", save.labelText(QFileDialog::FileType), "文件类型"},
      {"message box's OK", box.button(QMessageBox::Ok)->text(), "确定"},
      {"message box's Cancel", box.button(QMessageBox::Cancel)->text(), "取消"},
      {"text field menu", menuTexts.join(QLatin1Char('|')), "复制"},
      {"text field menu", menuTexts.join(QLatin1Char('|')), "粘贴"},
  };
  for (const auto &c : cases)
    EXPECT_TRUE(c.text.contains(QString::fromUtf8(c.reads)))
        << c.where << ": " << qPrintable(c.text);
}

TEST_F(QtChineseTexts, AMissingCatalogueIsLoggedAndLeavesQtsTextsAsTheyAre) {
  pqtest::LogCapture log;
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  EXPECT_EQ(pq::installQtChineseTexts(empty.path()), nullptr);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[App] Qt's Chinese texts")));
  EXPECT_TRUE(log.lines().first().contains(empty.path()));
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
}

}  // namespace
