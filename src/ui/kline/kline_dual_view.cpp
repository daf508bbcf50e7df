#include "ui/kline/kline_dual_view.h"

#include "chart/kline_layout.h"
#include "ui/kline/kline_chart_panel.h"
#include "ui/theme/pq_palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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
  for (KLineChartPanel *panel : {first, second}) panel->header()->installEventFilter(this);
  setMode(DualViewMode::none);
}

bool KLineDualView::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::LayoutRequest &&
      (watched == _first->header() || watched == _second->header())) {
    _place();
    if (onHeadersChanged) onHeadersChanged();
  }
  return QWidget::eventFilter(watched, event);
}

int KLineDualView::_sideBySideFirst(int width) const {
  // Side by side on a narrow window, a small share would leave a chart too
  // narrow for its own buttons and price axis.
  const int t = KLineSplitDivider::kThickness;
  int a = int(std::lround((width - t) * _ratio));
  if (width - t >= 2 * kLeastSideBySide)
    a = std::clamp(a, kLeastSideBySide, width - t - kLeastSideBySide);
  return a;
}

int KLineDualView::chromeHeight(int width) const {
  const int t = KLineSplitDivider::kThickness;
  switch (_mode) {
    case DualViewMode::none:
      return _first->headerHeightForWidth(width);
    case DualViewMode::horizontal: {
      const int a = _sideBySideFirst(width);
      return std::max(_first->headerHeightForWidth(a),
                      _second->headerHeightForWidth(width - a - t));
    }
    case DualViewMode::vertical:
      break;
  }
  return _first->headerHeightForWidth(width) + _second->headerHeightForWidth(width) + t;
}

bool KLineDualView::stackingFits(QSize size) const {
  // Each panel half the height (as _place shares it), less its own header.
  const int half = (size.height() - KLineSplitDivider::kThickness) / 2;
  for (const KLineChartPanel *panel : {_first, _second}) {
    const int canvas = half - panel->headerHeightForWidth(size.width());
    if (canvas <= 0 ||
        KLineChartLayout::fromSize(QSizeF(size.width(), canvas)).plotHeight() < kLeastStackedPlot)
      return false;
  }
  return true;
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
  const int t = KLineSplitDivider::kThickness;
  // Side by side, both charts start at the same height, so that a bar of
  // one stands level with the same time's bar of the other.
  int header = 0;
  if (_mode == DualViewMode::horizontal) {
    const int a = _sideBySideFirst(r.width());
    header =
        std::max(_first->headerHeightForWidth(a), _second->headerHeightForWidth(r.width() - a - t));
  }
  for (KLineChartPanel *panel : {_first, _second})
    if (panel->header()->minimumHeight() != header) panel->header()->setMinimumHeight(header);
  if (_mode == DualViewMode::none) {
    _first->setGeometry(r);
    return;
  }
  if (_mode == DualViewMode::horizontal) {
    const int a = _sideBySideFirst(r.width());
    _first->setGeometry(0, 0, a, r.height());
    _divider->setGeometry(a, 0, t, r.height());
    _second->setGeometry(a + t, 0, r.width() - a - t, r.height());
  } else {
    // Stacked panels carry their tabs and chips above the chart: a share
    // taken over from side by side must still leave each chart some height.
    int a = int(std::lround((r.height() - t) * _ratio));
    const int least = std::max(_first->headerHeightForWidth(r.width()),
                               _second->headerHeightForWidth(r.width())) +
                      kLeastStackedChart;
    if (r.height() - t >= 2 * least) a = std::clamp(a, least, r.height() - t - least);
    _first->setGeometry(0, 0, r.width(), a);
    _divider->setGeometry(0, a, r.width(), t);
    _second->setGeometry(0, a + t, r.width(), r.height() - a - t);
  }
}

}  // namespace pq
