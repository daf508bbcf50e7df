#pragma once

#include "data/models/message_records.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace pq {

class PictureLoader;

// "MM-dd HH:mm" of a message's time, or empty when it is not known.
QString chatBubbleTime(const std::optional<QDateTime> &replyDate);

// One message of the conversation as a row: an administrator's on the left
// with a support-agent avatar, the user's own on the right; the bubble is at
// most 72 per cent of the row's width.
class ChatBubble : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kMaxWidthShare = 0.72;
  static constexpr int kThumbSize = 100;

  ChatBubble(const MessageReply &reply, PictureLoader &pictures,
             std::function<void(const QString &path)> onPreview, QWidget *parent = nullptr);

  bool isAdmin() const { return _isAdmin; }
  QWidget *bubble() const { return _bubble; }
  QLabel *contentLabel() const { return _content; }
  QLabel *timeLabel() const { return _time; }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  bool _isAdmin;
  QWidget *_bubble;
  QLabel *_content = nullptr;
  QLabel *_time = nullptr;
};

}  // namespace pq
