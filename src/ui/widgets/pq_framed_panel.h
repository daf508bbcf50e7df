#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace pq {

// A rounded box with a one-pixel edge behind its children. Its colours are
// asked for at every paint, so the box follows a change of theme.
class PqFramedPanel : public QWidget {
  Q_OBJECT
 public:
  struct Colors {
    QColor fill;
    QColor edge;
  };

  explicit PqFramedPanel(std::function<Colors()> colors, QWidget *parent = nullptr,
                         qreal radius = 10);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  std::function<Colors()> _colors;
  qreal _radius;
};

}  // namespace pq
