#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;
class QPainter;

namespace pq {

// A bottom sheet's surface: the theme's screen colour with its top corners
// rounded and a thin edge against the dimmed window.
void paintBottomSheetFrame(QPainter &p, const QRect &rect, int cornerRadius);

// Dims a window under a bottom sheet and follows its size; a click on it
// closes the sheet, as a tap outside a bottom sheet does.
class PqSheetScrim : public QWidget {
  Q_OBJECT
 public:
  PqSheetScrim(QWidget *window, QDialog *sheet);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QPointer<QDialog> _sheet;
};

}  // namespace pq
