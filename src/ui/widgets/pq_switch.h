#pragma once

#include <QAbstractButton>

namespace pq {

// An on/off switch: a rounded track in the accent colour when on, with a
// white knob. Disabled, it keeps showing its value, faded.
class PqSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kWidth = 40;
  static constexpr int kHeight = 22;

  explicit PqSwitch(QWidget *parent = nullptr);

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent *event) override;
};

}  // namespace pq
