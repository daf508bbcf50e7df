/*
 * Draws a picture path as a fixed-size rounded thumbnail and reports clicks on it. The constructor
 * starts _load, which stores the image, sets the status and asks for a repaint; paintEvent then
 * chooses between the picture and a placeholder icon by that status.
 */
#include "ui/message/picture_thumb.h"

#include "data/upload/picture_loader.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace pq {

PictureThumb::PictureThumb(const QString &path, int size, PictureLoader &loader, QWidget *parent)
    : QWidget(parent), _path(path) {
  setFixedSize(size, size);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("查看大图"));
  _load(loader);
}

QCoro::Task<void> PictureThumb::_load(PictureLoader &loader) {
  // The thumbnail can be deleted while the picture loads; the guard stops the coroutine from
  // writing to a dead widget.
  QPointer<PictureThumb> self(this);
  QImage image;
  try {
    auto loading = loader.loadPath(_path);
    image = co_await loading;
  } catch (const std::exception &) {
  }
  if (!self) co_return;
  _image = image;
  _status = image.isNull() ? Status::failed : Status::shown;
  update();
}

void PictureThumb::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 8, 8);
  p.setClipPath(clip);
  if (_status == Status::shown) {
    // Scales to cover the square and centres the overflow, which the clip cuts off. A 200 × 100
    // picture in a 64 px thumbnail becomes 128 × 64 drawn at x = -32, losing 32 px on each side.
    const QSize filled = _image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target((width() - filled.width()) / 2, (height() - filled.height()) / 2,
                       filled.width(), filled.height());
    p.drawImage(target, _image);
    return;
  }
  p.fillRect(rect(), PqColors::bgSoft());
  // Two fifths of the width but at least 16 px: 64 gives 25, while 30 gives 16 instead of 12.
  const int icon = qMax(16, width() * 2 / 5);
  const PqIconName name =
      _status == Status::failed ? PqIconName::brokenPicture : PqIconName::picture;
  p.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
               pqIconPixmap(name, icon, PqColors::textMuted(), devicePixelRatioF()));
}

// Releasing the button outside the thumbnail emits nothing, so a press can be taken back by
// dragging away.
void PictureThumb::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT clicked(_path);
}

}  // namespace pq
