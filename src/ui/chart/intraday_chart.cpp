#include "ui/chart/intraday_chart.h"

#include "chart/intraday_controller.h"
#include "chart/intraday_layout.h"
#include "ui/chart/chart_view_paint.h"
#include "ui/theme/client_theme_controller.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace pq {

IntradayChart::IntradayChart(IntradayController &controller, QWidget *parent)
    : QWidget(parent),
      _controller(&controller),
      _frame(controller, ClientThemeController::instance().isLight()) {
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers every pixel
  _moveFrame.setSingleShot(true);
  _moveFrame.setInterval(0);
  connect(&_moveFrame, &QTimer::timeout, this, &IntradayChart::_applyPendingMove);
  _listener = controller.addListener([this] {
    update();
    _crosshairDrawn = QRegion();
  });
  _crosshairListener = controller.addCrosshairListener([this] { _crosshairChanged(); });
  _themeListener = ClientThemeController::instance().addListener([this] {
    _frame.setLight(ClientThemeController::instance().isLight());
    update();
  });
}

void IntradayChart::resizeEvent(QResizeEvent *) {
  _frame.resize(size(), devicePixelRatioF());
}

void IntradayChart::paintEvent(QPaintEvent *) {
  paintChartView(*this, _frame);
}

void IntradayChart::_crosshairChanged() {
  const IntradayDay &day = _controller->day();
  const IntradayLayout l = IntradayLayout::of(QSizeF(size()), day);
  QRegion now(QRect(0, 0, width(), int(l.priceTop) + 1));  // the read-out
  if (const auto slot = _controller->crosshairSlot(); slot && !day.empty()) {
    const int x = int(l.time.x(*slot));
    const int y = int(l.price.y(day.price[std::size_t(*slot)]));
    now += QRect(x - 40, 0, 80, height());
    now += QRect(0, y - 14, width(), 28);
  }
  update(now.united(_crosshairDrawn));
  _crosshairDrawn = now;
}

int IntradayChart::_slotAt(double x) const {
  return IntradayLayout::of(QSizeF(size()), _controller->day()).slotAt(x);
}

void IntradayChart::_moveCrosshairTo(int slot) {
  const auto before = _controller->crosshairSlot();
  _controller->showCrosshairAt(slot);
  if (_controller->crosshairSlot() != before && onCrosshairChanged)
    onCrosshairChanged(_controller->crosshairTime());
}

void IntradayChart::_hideCrosshair() {
  _tracking = false;
  _moveFrame.stop();
  _pendingX.reset();
  if (!_controller->crosshairSlot()) return;
  _controller->hideCrosshair();
  if (onCrosshairChanged) onCrosshairChanged(std::nullopt);
}

void IntradayChart::_applyPendingMove() {
  if (!_tracking || !_pendingX) return;
  const double x = *_pendingX;
  _pendingX.reset();
  _moveCrosshairTo(_slotAt(x));
}

void IntradayChart::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(e);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (_tracking || _controller->day().empty()) {
    _hideCrosshair();
    return;
  }
  _tracking = true;
  _moveCrosshairTo(_slotAt(e->position().x()));
}

void IntradayChart::mouseMoveEvent(QMouseEvent *e) {
  if (!_tracking) return;
  _pendingX = e->position().x();
  if (!_moveFrame.isActive()) _moveFrame.start();
}

void IntradayChart::keyPressEvent(QKeyEvent *e) {
  const IntradayDay &day = _controller->day();
  const auto slot = _controller->crosshairSlot();
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      if (day.empty()) break;
      const int step = e->key() == Qt::Key_Left ? -1 : 1;
      _moveCrosshairTo(slot ? *slot + step : day.lastSlot);
      break;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
      if (!day.empty()) _moveCrosshairTo(e->key() == Qt::Key_Home ? day.firstSlot : day.lastSlot);
      break;
    case Qt::Key_Escape:
      if (!slot) {
        e->ignore();
        return;
      }
      _hideCrosshair();
      break;
    default:
      e->ignore();
      return;
  }
  e->accept();
}

void IntradayChart::focusInEvent(QFocusEvent *) {
  update();
}

void IntradayChart::focusOutEvent(QFocusEvent *) {
  update();
}

}  // namespace pq
