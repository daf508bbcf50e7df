#include "ui/widgets/responsive_center.h"

#include <QEvent>

namespace pq {

ResponsiveCenter::ResponsiveCenter(QWidget *content, QWidget *parent) : QWidget(parent) {
  if (content) setContent(content);
}

void ResponsiveCenter::setContent(QWidget *content) {
  if (content_ == content) return;
  if (content_) content_->deleteLater();
  content_ = content;
  if (content_) {
    content_->setParent(this);
    content_->show();
  }
  updateGeometry();
  place();
}

void ResponsiveCenter::place() {
  if (!content_) return;
  const int w = qMin(width(), kMaxWidth);
  int h =
      content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
  if (h < 0 || h > height()) h = height();
  h = qMax(h, qMin(content_->minimumSizeHint().height(), height()));
  content_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

QSize ResponsiveCenter::sizeHint() const {
  if (!content_) return {kMaxWidth, 0};
  const QSize hint = content_->sizeHint();
  return {kMaxWidth, hint.height()};
}

QSize ResponsiveCenter::minimumSizeHint() const {
  if (!content_) return {0, 0};
  return content_->minimumSizeHint().boundedTo(QSize(kMaxWidth, QWIDGETSIZE_MAX));
}

void ResponsiveCenter::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  place();
}

bool ResponsiveCenter::event(QEvent *event) {
  // The content asked for another size (text changed, rows added).
  if (event->type() == QEvent::LayoutRequest) place();
  return QWidget::event(event);
}

}  // namespace pq
