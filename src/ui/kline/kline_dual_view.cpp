#include "ui/kline/kline_dual_view.h"

#include "ui/kline/kline_chart_panel.h"
#include "ui/theme/pq_palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace pq {

KLineSplitDivider::KLineSplitDivider(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("klineSplitDivider"));
  setOrientation(Qt::Horizontal);
}

void KLineSplitDivider::setOrientation(Qt::Orientation splitAlong) {
  _along = splitAlong;
  setCursor(splitAlong == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
  update();
}

void KLineSplitDivider::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), PqColors::border());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(PqColors::textMuted());
  const QPointF c = QRectF(rect()).center();
  // A short grip across the middle.
  const QRectF grip = _along == Qt::Horizontal ? QRectF(c.x() - 1.5, c.y() - 14, 3, 28)
                                               : QRectF(c.x() - 14, c.y() - 1.5, 28, 3);
  p.drawRoundedRect(grip, 1.5, 1.5);
}

void KLineSplitDivider::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  _dragging = true;
  _last = event->globalPosition();
  event->accept();
}

void KLineSplitDivider::mouseMoveEvent(QMouseEvent *event) {
  if (!_dragging) return;
  const QPointF now = event->globalPosition();
  const double d = _along == Qt::Horizontal ? now.x() - _last.x() : now.y() - _last.y();
  _last = now;
  if (d != 0 && onDrag) onDrag(int(std::lround(d)));
}

void KLineSplitDivider::mouseReleaseEvent(QMouseEvent *event) {
  if (!_dragging || event->button() != Qt::LeftButton) return;
  _dragging = false;
  if (onDragEnd) onDragEnd();
}

KLineDualView::KLineDualView(KLineChartPanel *first, KLineChartPanel *second, QWidget *parent)
    : QWidget(parent), _first(first), _second(second), _divider(new KLineSplitDivider(this)) {
  setObjectName(QStringLiteral("klineDualView"));
  first->setParent(this);
  second->setParent(this);
  _divider->onDrag = [this](int distance) {
    const int length = _mode == DualViewMode::vertical ? height() : width();
    if (length <= 0) return;
    const double next = std::clamp(_ratio + double(distance) / length, kMinRatio, kMaxRatio);
    if (next == _ratio) return;
    _ratio = next;
    _place();
    if (onRatioChanged) onRatioChanged(_ratio);
  };
  _divider->onDragEnd = [this] {
    if (onRatioSettled) onRatioSettled();
  };
  setMode(DualViewMode::none);
}

void KLineDualView::setMode(DualViewMode mode) {
  _mode = mode;
  const bool dual = mode != DualViewMode::none;
  _second->setVisible(dual);
  _divider->setVisible(dual);
  _divider->setOrientation(mode == DualViewMode::vertical ? Qt::Vertical : Qt::Horizontal);
  _place();
}

void KLineDualView::setRatio(double ratio) {
  _ratio = std::clamp(ratio, kMinRatio, kMaxRatio);
  _place();
}

void KLineDualView::resizeEvent(QResizeEvent *) {
  _place();
}

void KLineDualView::_place() {
  const QRect r = rect();
  if (_mode == DualViewMode::none) {
    _first->setGeometry(r);
    return;
  }
  const int t = KLineSplitDivider::kThickness;
  if (_mode == DualViewMode::horizontal) {
    // Side by side on a narrow window, a small share would leave a chart
    // too narrow for its own buttons and price axis.
    int a = int(std::lround((r.width() - t) * _ratio));
    if (r.width() - t >= 2 * kLeastSideBySide)
      a = std::clamp(a, kLeastSideBySide, r.width() - t - kLeastSideBySide);
    _first->setGeometry(0, 0, a, r.height());
    _divider->setGeometry(a, 0, t, r.height());
    _second->setGeometry(a + t, 0, r.width() - a - t, r.height());
  } else {
    // Stacked panels carry their tabs and chips above the chart: a share
    // taken over from side by side must still leave each chart some height.
    int a = int(std::lround((r.height() - t) * _ratio));
    const int least =
        std::max(_first->header()->sizeHint().height(), _second->header()->sizeHint().height()) +
        kLeastStackedChart;
    if (r.height() - t >= 2 * least) a = std::clamp(a, least, r.height() - t - least);
    _first->setGeometry(0, 0, r.width(), a);
    _divider->setGeometry(0, a, r.width(), t);
    _second->setGeometry(0, a + t, r.width(), r.height() - a - t);
  }
}

}  // namespace pq
