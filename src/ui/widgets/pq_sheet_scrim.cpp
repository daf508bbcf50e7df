#include "ui/widgets/pq_sheet_scrim.h"

#include "ui/theme/pq_palette.h"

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

void paintBottomSheetFrame(QPainter &p, const QRect &rect, int cornerRadius) {
  const double r = cornerRadius;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(PqColors::bgDark());
  // The bottom corners go below the window's edge: only the top ones show.
  p.drawRoundedRect(QRectF(rect).adjusted(0, 0, 0, r), r, r);
  // The edge against the dimmed screen, close to the sheet's colour in the
  // dark theme.
  p.setPen(QPen(PqColors::border(), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, r), r, r);
}

}  // namespace pq
