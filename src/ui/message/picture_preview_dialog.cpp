/*
 * Shows one picture in a resizable dialog and lets the user zoom it. The constructor builds a
 * hidden scroll area and a visible message label, then starts _load, which either swaps the two or
 * turns the message into a failure text. Wheel and key input both end in setZoom, which clamps the
 * factor and redraws from the full-size _image. Until _image is set, setZoom does nothing, so
 * input during loading is harmless.
 */
#include "ui/message/picture_preview_dialog.h"

#include "data/upload/picture_loader.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/zoom_keys.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace pq {

PicturePreviewDialog::PicturePreviewDialog(const QString &path, PictureLoader &loader,
                                           QWidget *parent)
    : QDialog(parent),
      _scroll(new QScrollArea(this)),
      _picture(new QLabel),
      _message(new QLabel(QStringLiteral("加载中..."), this)),
      _zoomLabel(new QLabel(this)) {
  setWindowTitle(QStringLiteral("查看图片"));
  // Closing deletes the dialog, possibly while _load is still waiting, which is why _load checks a
  // QPointer before going on.
  setAttribute(Qt::WA_DeleteOnClose);
  // Takes 85% of the parent's window: a 1200 × 800 window gives a 1020 × 680 dialog.
  if (parent && parent->window()) {
    const QSize area = parent->window()->size();
    resize(area.width() * 85 / 100, area.height() * 85 / 100);
  } else {
    resize(900, 640);
  }

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(16, 8, 8, 8);
  _zoomLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7); font-size: 13px;"));
  bar->addWidget(_zoomLabel);
  bar->addStretch(1);
  auto *close = new QToolButton(this);
  close->setIcon(pqIcon(PqIconName::close, Qt::white));
  close->setIconSize(QSize(22, 22));
  close->setToolTip(QStringLiteral("关闭"));
  close->setAutoRaise(true);
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral(
      "QToolButton { border: none; background: transparent; border-radius: 8px; padding: 6px; }"
      "QToolButton:hover { background: rgba(255,255,255,0.12); }"));
  connect(close, &QToolButton::clicked, this, &QDialog::close);
  bar->addWidget(close);
  outer->addLayout(bar);

  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setAlignment(Qt::AlignCenter);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  _picture->setAlignment(Qt::AlignCenter);
  // The scroll area takes ownership of the label, which was created without a parent. It does not
  // resize the label by itself, so setZoom has to.
  _scroll->setWidget(_picture);
  // Wheel events reach the viewport, not this dialog, so they are caught there before the scroll
  // area can scroll with them.
  _scroll->viewport()->installEventFilter(this);
  _scroll->hide();
  outer->addWidget(_scroll, 1);
  _message->setAlignment(Qt::AlignCenter);
  _message->setObjectName(QStringLiteral("previewMessage"));
  _message->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.8); font-size: 16px;"));
  outer->addWidget(_message, 1);
  // Started last because the coroutine runs at once up to its first real wait, and may touch the
  // widgets set up above before the constructor returns.
  _load(loader, path);
}

// Takes the path by value, so the coroutine has its own copy after the caller's string is gone. An
// exception leaves the image null and so ends in the same failure text as an empty result.
QCoro::Task<void> PicturePreviewDialog::_load(PictureLoader &loader, QString path) {
  QPointer<PicturePreviewDialog> self(this);
  QImage image;
  try {
    auto loading = loader.loadPath(path);
    image = co_await loading;
  } catch (const std::exception &) {
  }
  if (!self) co_return;
  if (image.isNull()) {
    _message->setText(QStringLiteral("图片加载失败"));
    co_return;
  }
  // Must be stored before setZoom, which returns early on a null image.
  _image = image;
  _message->hide();
  _scroll->show();
  setZoom(1.0);
}

void PicturePreviewDialog::setZoom(qreal zoom) {
  if (_image.isNull()) return;
  _zoom = qBound(kMinZoom, zoom, kMaxZoom);
  // Very small pictures could round down to nothing: 3 × 3 at zoom 0.1 gives 0 × 0, which is
  // raised to 1 × 1.
  const QSize size = (QSizeF(_image.size()) * _zoom).toSize().expandedTo(QSize(1, 1));
  // Scales from the original each time, not from the previous pixmap, so zooming out and in again
  // loses no detail.
  _picture->setPixmap(
      QPixmap::fromImage(_image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  _picture->resize(size);
  _zoomLabel->setText(QStringLiteral("%1 × %2  ·  %3%")
                          .arg(_image.width())
                          .arg(_image.height())
                          .arg(qRound(_zoom * 100)));
}

bool PicturePreviewDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // One wheel notch is 120 units and multiplies the zoom by 1.25. From 100%, two notches up give
    // 156% and one notch down gives 80%.
    const int steps = wheel->angleDelta().y() / 120;
    if (steps != 0) setZoom(_zoom * std::pow(1.25, steps));
    // Consumed even when the zoom stays the same, so the wheel does not scroll the picture.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void PicturePreviewDialog::keyPressEvent(QKeyEvent *event) {
  if (const auto zoom = zoomForKey(event->key(), _zoom)) {
    setZoom(*zoom);
    return;
  }
  // Keys that are not for zooming go on to QDialog, which keeps Escape closing the dialog.
  QDialog::keyPressEvent(event);
}

void PicturePreviewDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0b, 0x0f, 0x16));
}

}  // namespace pq
