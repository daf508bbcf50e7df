#pragma once

#include "wire/util/listener_remover.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace pq {

class PqElidedText;

// The small card that announces new market broadcasts over the home screen:
// a headline with the number of new broadcasts, the message in at most three
// lines, how many pictures it holds, "查看全文" and a close button. It holds
// nothing of its own: whoever shows it sets what it says.
class MarketBroadcastAlertCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMessageLines = 3;

  MarketBroadcastAlertCard(const QString &message, int count, int imageCount,
                           std::function<void()> onOpen, std::function<void()> onDismiss,
                           QWidget *parent = nullptr);

  // The headline for `count` new broadcasts.
  static QString headline(int count);
  static QString imageCountText(int imageCount);

  void setContent(const QString &message, int count, int imageCount);

  QLabel *headlineLabel() const { return _headline; }
  PqElidedText *messageText() const { return _message; }
  QLabel *imageCountLabel() const { return _images; }
  QPushButton *openButton() const { return _open; }
  QToolButton *closeButton() const { return _close; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void _refreshIcons();

  QLabel *_icon;
  QLabel *_headline;
  QToolButton *_close;
  PqElidedText *_message;
  QLabel *_images;
  QPushButton *_open;
  ListenerRemover _themeListener;
};

}  // namespace pq
