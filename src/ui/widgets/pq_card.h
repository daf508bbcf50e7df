#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace pq {

// Content on a rounded card surface. With a tap action the whole card is one
// button.
class PqCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRadius = 12;
  static constexpr int kDefaultPadding = 16;

  explicit PqCard(QWidget *parent = nullptr);
  PqCard(QMargins margin, QMargins padding, QWidget *parent = nullptr);

  // Where the content goes.
  QVBoxLayout *contentLayout() const { return _layout; }
  void addWidget(QWidget *w);

  void setOnTap(std::function<void()> onTap);
  bool isTappable() const { return static_cast<bool>(_onTap); }

 Q_SIGNALS:
  void tapped();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  QRect _surface() const;

  QMargins _margin;
  QVBoxLayout *_layout;
  std::function<void()> _onTap;
  bool _pressed = false;
};

}  // namespace pq
