/*
 * Centres one content widget, no wider than kMaxWidth, without using a layout. Resizes, new
 * content and layout requests all lead to _place(), which computes its geometry by hand.
 */
#include "ui/widgets/responsive_center.h"

#include <QEvent>

namespace pq {

ResponsiveCenter::ResponsiveCenter(QWidget *content, QWidget *parent) : QWidget(parent) {
  if (content) setContent(content);
}

void ResponsiveCenter::setContent(QWidget *content) {
  if (_content == content) return;
  // The container owns its content: a replaced widget is deleted, and null just clears it.
  if (_content) _content->deleteLater();
  _content = content;
  if (_content) {
    _content->setParent(this);
    // Needed because setParent() hides a widget.
    _content->show();
  }
  updateGeometry();
  _place();
}

void ResponsiveCenter::_place() {
  if (!_content) return;
  const int w = qMin(width(), kMaxWidth);
  int h =
      _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
  // In a height of 600, a wish for 700 becomes 600 at y = 0, and 400 sits at y = 100. A minimum of
  // 450 would raise that 400 to 450.
  if (h < 0 || h > height()) h = height();
  h = qMax(h, qMin(_content->minimumSizeHint().height(), height()));
  _content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

QSize ResponsiveCenter::sizeHint() const {
  if (!_content) return {kMaxWidth, 0};
  const QSize hint = _content->sizeHint();
  return {kMaxWidth, hint.height()};
}

QSize ResponsiveCenter::minimumSizeHint() const {
  if (!_content) return {0, 0};
  return _content->minimumSizeHint().boundedTo(QSize(kMaxWidth, QWIDGETSIZE_MAX));
}

void ResponsiveCenter::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _place();
}

bool ResponsiveCenter::event(QEvent *event) {
  // The content asked for another size (text changed, rows added).
  if (event->type() == QEvent::LayoutRequest) _place();
  return QWidget::event(event);
}

}  // namespace pq
