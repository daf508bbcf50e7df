#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;

namespace pq {

// A centred icon (64, muted colour) above a centred message. Without an icon
// an empty tray is drawn.
class PqEmptyState : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kIconSize = 64;

  explicit PqEmptyState(const QString &message, const QIcon &icon = {}, QWidget *parent = nullptr);

  QLabel *messageLabel() const { return _message; }

 private:
  QLabel *_message;
};

}  // namespace pq
