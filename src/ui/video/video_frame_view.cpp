#include "ui/video/video_frame_view.h"

#include <QPainter>
#include <QVideoSink>

namespace pq {

VideoFrameView::VideoFrameView(QWidget *parent) : QWidget(parent), _sink(new QVideoSink(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The GStreamer sink waits for this handover and fails the whole stream
  // ("Internal data stream error") when it takes longer than 300 ms. The first
  // conversion to a picture in a process sets up a GL context and can take
  // longer than that (about half a second under Xvfb), so the frame is only
  // kept here and converted when painted.
  connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
    if (!frame.isValid()) return;
    _pending = frame;
    update();
  });
}

QImage VideoFrameView::frame() const {
  if (_pending.isValid()) {
    _frame = _pending.toImage();
    // Gives the decoder its buffer back.
    _pending = QVideoFrame();
  }
  return _frame;
}

void VideoFrameView::clear() {
  _pending = QVideoFrame();
  _frame = QImage();
  update();
}

void VideoFrameView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QImage image = frame();
  if (image.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSize size = image.size().scaled(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  p.drawImage(target, image);
}

}  // namespace pq
