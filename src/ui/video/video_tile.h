#pragma once

#include "data/models/message_records.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace pq {

class PictureLoader;
class PqElidedText;
class PqNetworkImage;

// One video of the list: the cover with a play symbol, the title in at most
// two lines, the play count and the like count. A click on the like count
// likes the video; a click anywhere else plays it. `wide` is the row of the
// one-column list, with the cover beside the texts.
class VideoTile : public QWidget {
  Q_OBJECT
 public:
  VideoTile(const VideoInfo &video, bool wide, PictureLoader &pictures, QWidget *parent = nullptr);

  const VideoInfo &video() const { return _video; }
  bool isWide() const { return _wide; }
  void setLikeCount(std::int64_t good);
  QPushButton *likeButton() const { return _like; }
  QLabel *playCountLabel() const { return _plays; }
  PqNetworkImage *cover() const { return _cover; }
  PqElidedText *titleText() const { return _title; }

 Q_SIGNALS:
  void playRequested(const pq::VideoInfo &video);
  void likeRequested(const pq::VideoInfo &video);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  VideoInfo _video;
  bool _wide;
  bool _hovered = false;
  PqNetworkImage *_cover;
  PqElidedText *_title;
  QLabel *_plays;
  QPushButton *_like;
};

}  // namespace pq
