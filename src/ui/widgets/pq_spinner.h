#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace pq {

// A turning arc, in the accent colour unless given one, that runs only while
// it is shown.
class PqSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit PqSpinner(int size = 36, QWidget *parent = nullptr);

  void setColor(const QColor &color);
  bool isSpinning() const;

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  QVariantAnimation *_spin;
  QColor _color;
  qreal _angle = 0;
};

}  // namespace pq
