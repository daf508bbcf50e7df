#include "ui/video/video_frame_view.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace pq {

VideoFrameView::VideoFrameView(QWidget *parent) : QWidget(parent), _sink(new QVideoSink(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
    if (!frame.isValid()) return;
    _frame = frame.toImage();
    update();
  });
}

void VideoFrameView::clear() {
  _frame = QImage();
  update();
}

void VideoFrameView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (_frame.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSize size = _frame.size().scaled(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  p.drawImage(target, _frame);
}

}  // namespace pq
