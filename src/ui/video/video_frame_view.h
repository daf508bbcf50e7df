#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

namespace pq {

// The player's picture, drawn as an ordinary widget at the video's aspect
// ratio, centred on black. Unlike a video widget backed by a window of its
// own, controls laid over it stay visible.
class VideoFrameView : public QWidget {
  Q_OBJECT
 public:
  explicit VideoFrameView(QWidget *parent = nullptr);

  // Where the player sends its frames.
  QVideoSink *videoSink() const { return _sink; }
  // The latest frame as a picture (converted on first use).
  QImage frame() const;
  void clear();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QVideoSink *_sink;
  // The frame as handed over, until it is first drawn or asked for.
  mutable QVideoFrame _pending;
  mutable QImage _frame;
};

}  // namespace pq
