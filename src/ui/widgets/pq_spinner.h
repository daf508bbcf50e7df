#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace pq {

// A small turning arc for "in progress", in the accent colour unless given.
// It only animates while shown.
class PqSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit PqSpinner(int size = 24, QWidget *parent = nullptr, QColor color = {});

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  QColor _color;
  qreal _angle = 0;
  QVariantAnimation *_spin;
};

}  // namespace pq
