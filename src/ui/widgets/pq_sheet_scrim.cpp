#include "ui/widgets/pq_sheet_scrim.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>

namespace pq {

PqSheetScrim::PqSheetScrim(QWidget *window, QDialog *sheet) : QWidget(window), _sheet(sheet) {
  setGeometry(window->rect());
  window->installEventFilter(this);
  show();
  raise();
}

void PqSheetScrim::paintEvent(QPaintEvent *) {
  QPainter(this).fillRect(rect(), QColor(0, 0, 0, 110));
}

void PqSheetScrim::mousePressEvent(QMouseEvent *) {
  if (_sheet) _sheet->reject();
}

bool PqSheetScrim::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return false;
}

}  // namespace pq
