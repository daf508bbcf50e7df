#pragma once

#include "data/models/service_records.h"
#include "wire/util/listener_remover.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace pq {

class ApiService;
class PictureLoader;
class PqNetworkImage;

// The like count a broadcast shows: the server's count with the user's own
// like counted once, whether it was there before (`hasLiked`) or made now.
std::int64_t broadcastLikeCount(const MarketBroadcastItem &item, bool liked);

// One broadcast of the timeline: a dot with the line to the next card, and a
// panel with the time, the text, the pictures and the like button. The card
// keeps its own liked and sending flags.
class TimelineCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kThumbSize = 72;
  static constexpr int kThumbSpacing = 8;

  using PictureTapped = std::function<void(int index)>;
  TimelineCard(const MarketBroadcastItem &item, bool isLast, ApiService &api,
               PictureLoader &pictures, PictureTapped onPicture, QWidget *parent = nullptr);

  const MarketBroadcastItem &item() const { return _item; }
  bool isLast() const { return _isLast; }
  bool isLiked() const { return _liked; }
  bool isSending() const { return _sending; }
  std::int64_t likeCount() const { return broadcastLikeCount(_item, _liked); }
  QLabel *timeLabel() const { return _time; }
  QLabel *messageLabel() const { return _message; }
  QList<PqNetworkImage *> thumbnails() const { return _thumbs; }
  QPushButton *likeButton() const { return _like; }

  // Whether the line of the card above runs on to this card's dot.
  void setConnectedAbove(bool connected);

  // Sends the like unless already liked or sending.
  QCoro::Task<void> like();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _refreshLike();

  MarketBroadcastItem _item;
  bool _isLast;
  ApiService &_api;
  PictureTapped _onPicture;
  bool _liked;
  bool _sending = false;
  QWidget *_marker;
  QScrollArea *_strip = nullptr;
  QLabel *_time = nullptr;
  QLabel *_message = nullptr;
  QList<PqNetworkImage *> _thumbs;
  QPushButton *_like;
  QWidget *_likeSpinner;
  ListenerRemover _themeListener;
};

}  // namespace pq
