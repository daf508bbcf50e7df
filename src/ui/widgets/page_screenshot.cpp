#include "ui/widgets/page_screenshot.h"

#include "ui/theme/pq_palette.h"
#include "ui/widgets/file_dialog_room.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <qcoro/qcorotimer.h>

#include <cmath>

namespace pq {
namespace {

ScreenshotPathChooser &chooserSlot() {
  static ScreenshotPathChooser chooser;
  return chooser;
}

}  // namespace

qreal screenshotScaleFor(int width, int height, qreal wanted) {
  if (width <= 0 || height <= 0) return wanted;
  qreal scale = wanted;
  const qreal pixels = qreal(width) * height;
  scale = qMin(scale, std::sqrt(qreal(kScreenshotMaxPixels) / pixels));
  scale = qMin(scale, qreal(kScreenshotMaxSide) / qMax(width, height));
  return scale;
}

QImage renderPageImage(const QList<QWidget *> &parts, qreal scale) {
  int width = 0, height = 0;
  for (QWidget *part : parts) {
    if (!part) continue;
    width = qMax(width, part->width());
    height += part->height();
  }
  if (width <= 0 || height <= 0) return {};
  scale = screenshotScaleFor(width, height, scale);
  QImage image(QSize(qCeil(width * scale), qCeil(height * scale)), QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.setDevicePixelRatio(scale);
  image.fill(PqColors::bgDark());
  QPainter painter(&image);
  int y = 0;
  for (QWidget *part : parts) {
    if (!part) continue;
    part->render(&painter, QPoint(0, y), QRegion(), QWidget::DrawChildren);
    y += part->height();
  }
  return image;
}

void setScreenshotPathChooser(ScreenshotPathChooser chooser) {
  chooserSlot() = std::move(chooser);
}

QString chooseScreenshotPath(QWidget *parent, const QString &suggestedPath) {
  if (const auto &chooser = chooserSlot()) return chooser(parent, suggestedPath);
  QFileDialog dialog(parent, QStringLiteral("保存截图"), suggestedPath,
                     QStringLiteral("PNG 图片 (*.png)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  giveFileDialogRoom(dialog);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString suggestedScreenshotPath(const QString &prefix) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // A fresh account may have no picture folder yet; without one the file
  // dialog would open wherever the process was started.
  if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::homePath();
  return QDir(folder).filePath(prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                               QStringLiteral(".png"));
}

QCoro::Task<void> saveScreenshot(QWidget *page, std::function<QList<QWidget *>()> parts,
                                 QString prefix) {
  QPointer<QWidget> self(page);
  auto settling = QCoro::sleepFor(kScreenshotSettle);
  co_await settling;
  if (!self) co_return;
  const QImage image = renderPageImage(parts());
  if (image.isNull()) {
    showToast(self, kScreenshotFailedText);
    co_return;
  }
  const QString path = chooseScreenshotPath(self->window(), suggestedScreenshotPath(prefix));
  if (!self || path.isEmpty()) co_return;
  QImageWriter writer(path, "png");
  if (!writer.write(image)) {
    logLine(QStringLiteral("[App] screenshot not written: ") + writer.errorString());
    showToast(self, kScreenshotFailedText + QStringLiteral(": ") + writer.errorString());
    co_return;
  }
  showToast(self, kScreenshotSavedText);
}

}  // namespace pq
