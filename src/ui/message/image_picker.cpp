#include "ui/message/image_picker.h"

#include "core/util/completer.h"
#include "ui/widgets/file_dialog_room.h"
#include "wire/log.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace pq {

QCoro::Task<std::vector<PickedImage>> pickImages(QWidget *parent) {
  auto *dialog = new QFileDialog(parent, QStringLiteral("选择图片"),
                                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                 QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  giveFileDialogRoom(*dialog);
  Completer<QStringList> chosen;
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                   [chosen](const QStringList &files) mutable { chosen.complete(files); });
  QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.complete({}); });
  dialog->open();
  const QStringList files = co_await chosen;

  std::vector<PickedImage> out;
  for (const QString &path : files) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      logLine(QStringLiteral("[user_msg] cannot read ") + QFileInfo(path).fileName());
      continue;
    }
    out.push_back({file.readAll(), QFileInfo(path).fileName()});
  }
  co_return out;
}

}  // namespace pq
