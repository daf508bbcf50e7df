#include "ui/chart/kline_chart.h"

#include "chart/chart_explanation.h"
#include "chart/kline_controller.h"
#include "chart/kline_layout.h"
#include "ui/chart/chart_explanation_card.h"
#include "ui/chart/chart_view_paint.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "wire/log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScreen>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace pq {
namespace {

constexpr double kZoomIn = 1.15;
constexpr double kZoomOut = 0.8695652173913044;  // 1 / 1.15
// Pixels of wheel travel per notch (angle delta 120), as a scroll delta.
constexpr double kWheelNotchPixels = 100;

}  // namespace

KLineChart::KLineChart(KLineController &controller, QWidget *parent)
    : QWidget(parent),
      _controller(&controller),
      _frame(controller, ClientThemeController::instance().isLight()) {
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers every pixel
  _card = new ChartExplanationCard(this);
  _card->onClose = [this] { _closePinnedExplanation(); };
  _card->installEventFilter(this);

  _crosshairFrame.setSingleShot(true);
  _crosshairFrame.setInterval(0);
  connect(&_crosshairFrame, &QTimer::timeout, this, &KLineChart::_applyPendingCrosshair);
  _previewFrame.setSingleShot(true);
  _previewFrame.setInterval(0);
  connect(&_previewFrame, &QTimer::timeout, this, &KLineChart::_applyPendingAlertPreview);
  _hoverTimer.setSingleShot(true);
  _hoverTimer.setInterval(kHoverDelayMs);
  connect(&_hoverTimer, &QTimer::timeout, this, &KLineChart::_hoverTimerFired);
  _longPress.setSingleShot(true);
  _longPress.setInterval(kLongPressMs);
  connect(&_longPress, &QTimer::timeout, this, &KLineChart::_longPressFired);

  _chartListener = controller.addListener([this] {
    update();
    // A scroll or zoom that put another bar under the crosshair is a move
    // of the crosshair, wherever it came from (keys, wheel, buttons).
    if (_controller->crosshairVisible() && _controller->selectedBarTimestamp() != _reportedTime)
      _reportCrosshair();
    // A card follows the data it was opened for.
    if (_card->isVisible()) _buildExplanationOverlay();
  });
  _crosshairListener = controller.addCrosshairListener([this] { _crosshairChanged(); });
  _themeListener = ClientThemeController::instance().addListener([this] {
    _frame.setLight(ClientThemeController::instance().isLight());
    if (_card->isVisible()) _buildExplanationOverlay();
    update();
  });
}

KLineChart::~KLineChart() {
  _hoverTimer.stop();
}

// --- geometry ---

double KLineChart::_plotWidth() const {
  if (width() > 0) return width() - KLineChartLayout::kPriceAxisWidth;
  // Before the first layout: the screen's width.
  const QScreen *screen = QGuiApplication::primaryScreen();
  return (screen ? screen->size().width() : 800) - KLineChartLayout::kPriceAxisWidth;
}

double KLineChart::_estimateCandleWidth() const {
  return _controller->timeScale(_plotWidth()).slot;
}

// --- painting ---

void KLineChart::resizeEvent(QResizeEvent *) {
  _frame.resize(size(), devicePixelRatioF());
  if (_card->isVisible()) _buildExplanationOverlay();
}

void KLineChart::paintEvent(QPaintEvent *) {
  paintChartView(*this, _frame);
  // Where a chart's opening time ends: the first frame that shows bars
  // after a frame without any.
  const bool hasBars = !_controller->bars().empty();
  if (hasBars && !_paintedBars)
    logLine(
        QStringLiteral("[kline] first chart frame with %1 bars").arg(_controller->bars().size()));
  _paintedBars = hasBars;
}

void KLineChart::_crosshairChanged() {
  // Only the strips where the crosshair was and is are painted again, from
  // the cached picture: the chart itself is not repainted.
  const KLineController &c = *_controller;
  QRegion now;
  if (c.crosshairVisible()) {
    const TimeScale time = c.timeScale(_plotWidth());
    const double s = time.slot;
    double left = c.crosshairX() - 80, right = c.crosshairX() + 80;
    if (const auto index = c.crosshairIndex()) {
      const double barX = time.x(*index);
      left = std::min(left, barX - 0.7 * s - 2);
      right = std::max(right, barX + 0.7 * s + 2);
    }
    now += QRectF(QPointF(left, 0), QPointF(right, height())).toAlignedRect();
    now += QRectF(QPointF(0, c.crosshairY() - 16), QPointF(width(), c.crosshairY() + 16))
               .toAlignedRect();
  }
  // The value legends name the crosshair's bar, or the last without one.
  for (const auto &place : {c.legendPlaces().price, c.legendPlaces().sub})
    if (place) now += place->toAlignedRect().adjusted(-1, -1, 1, 1);
  update(now.united(_crosshairDrawn));
  _crosshairDrawn = now;
}

// --- targets ---

std::optional<ChartHitTarget> KLineChart::_targetAt(QPointF point) const {
  if (_controller->displayBars().empty()) return std::nullopt;
  if (auto hit = _controller->hitTestRenderTarget(point)) return hit;
  return _candleTargetAt(point);
}

std::optional<ChartHitTarget> KLineChart::_candleTargetAt(QPointF point) const {
  const KLineController &c = *_controller;
  const double w = _plotWidth();
  if (point.x() < 0 || point.x() > w || point.y() < c.plotTop() ||
      point.y() > c.plotTop() + c.plotHeight())
    return std::nullopt;
  const auto index = c.indexFromX(point.x(), w, _estimateCandleWidth());
  if (!index) return std::nullopt;
  ChartHitTarget t;
  t.kind = ChartHitTargetKind::candle;
  t.priority = 0;
  t.barIndex = *index;
  const ChanBar *bar = c.getBar(*index);
  t.id =
      QStringLiteral("candle:%1:%2").arg(*index).arg(bar ? bar->ohlcv.time.toQString() : QString());
  return t;
}

// --- crosshair ---

void KLineChart::_reportCrosshair() {
  _reportedTime = _controller->selectedBarTimestamp();
  if (onCrosshairChanged) onCrosshairChanged(_reportedTime);
}

void KLineChart::_reportCrosshairHidden() {
  _reportedTime.reset();
  if (onCrosshairChanged) onCrosshairChanged(std::nullopt);
}

void KLineChart::_showCrosshairAt(QPointF point) {
  _controller->showCrosshairAt(point.x(), point.y(), _plotWidth());
  _reportCrosshair();
}

void KLineChart::_hideCrosshair() {
  _controller->hideCrosshair();
  _reportCrosshairHidden();
}

void KLineChart::_scheduleCrosshair(QPointF point) {
  _pendingHoverPosition = point;
  if (!_crosshairFrame.isActive()) _crosshairFrame.start();
}

void KLineChart::_applyPendingCrosshair() {
  if (!_crosshairTracking || !_pendingHoverPosition) return;
  const QPointF point = *_pendingHoverPosition;
  _pendingHoverPosition.reset();
  _showCrosshairAt(point);
}

// --- clicks and taps ---

void KLineChart::_handleMouseClick(QPointF point) {
  setFocus(Qt::MouseFocusReason);
  if (_pinnedTarget) {
    _closePinnedExplanation();
    return;
  }
  const auto target = _targetAt(point);
  if (!target) {
    _crosshairTracking = false;
    _hideCrosshair();
    return;
  }
  _cancelHoverExplanation();
  if (target->kind != ChartHitTargetKind::candle) {
    _pinExplanationAt(point);
    return;
  }
  if (!_crosshairTracking) {
    _crosshairTracking = true;
    _showCrosshairAt(point);
  } else {
    _crosshairTracking = false;
    _pendingHoverPosition.reset();
    _hideCrosshair();
  }
}

void KLineChart::_handleTouchTap(QPointF point) {
  setFocus(Qt::OtherFocusReason);
  const auto target = _targetAt(point);
  if (!target) {
    _closePinnedExplanation();
    _hideCrosshair();
    return;
  }
  if (_pinnedTarget && _pinnedTarget->id == target->id) {
    _closePinnedExplanation();
    return;
  }
  if (target->kind == ChartHitTargetKind::candle) {
    _closePinnedExplanation();
    const KLineController &c = *_controller;
    if (!c.crosshairVisible() || c.crosshairIndex() != target->barIndex)
      _showCrosshairAt(point);
    else  // a second tap on the same candle
      _hideCrosshair();
    return;
  }
  if (_pinExplanationAt(point)) _hideCrosshair();
}

// --- alert lines ---

std::optional<QString> KLineChart::_hitTestAlertLine(double y) const {
  std::optional<QString> best;
  double bestDistance = 8;
  for (const PriceAlert &a : _controller->alerts()) {
    if (!a.enabled) continue;
    const auto lineY = _controller->priceToY(a.price);
    if (!lineY) continue;
    const double d = std::abs(*lineY - y);
    if (d < bestDistance) {
      bestDistance = d;
      best = a.type;
    }
  }
  return best;
}

void KLineChart::_scheduleAlertPreview(double y) {
  _pendingPreviewY = y;
  if (!_previewFrame.isActive()) _previewFrame.start();
}

void KLineChart::_applyPendingAlertPreview() {
  if (!_alertDragActive() || !_pendingPreviewY) return;
  const double y = *_pendingPreviewY;
  _pendingPreviewY.reset();
  _applyAlertPreview(y);
}

void KLineChart::_applyAlertPreview(double y) {
  const std::optional<double> snapped = _controller->trySnapToZhongShu(y);
  const std::optional<double> price = snapped ? snapped : _controller->yToPrice(y);
  if (!price || !(*price > 0)) return;
  if (snapped && snapped != _lastSnappedPrice && onSelectionTick) onSelectionTick();
  _lastSnappedPrice = snapped;
  _previewedPrice = price;
  _controller->previewAlertPrice(*_draggedAlertType, *price);
}

void KLineChart::_finishAlertDrag() {
  if (!_alertDragActive()) return;
  _previewFrame.stop();
  if (_pendingPreviewY) {
    const double y = *_pendingPreviewY;
    _pendingPreviewY.reset();
    _applyAlertPreview(y);
  }
  const QString type = *_draggedAlertType;
  const std::optional<double> price = _previewedPrice;
  _draggedAlertType.reset();
  _pendingPreviewY.reset();
  _previewedPrice.reset();
  _lastSnappedPrice.reset();
  if (price && onAlertLineDrag) onAlertLineDrag(type, *price);
}

// --- mouse ---

void KLineChart::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(e);
    return;
  }
  const QPointF pos = e->position();
  if (const auto type = _hitTestAlertLine(pos.y())) {
    _draggedAlertType = type;
    _pendingPreviewY.reset();
    _previewedPrice.reset();
    _lastSnappedPrice.reset();
    _cancelHoverExplanation();
  } else {
    _mouseDown = true;
    _lastMouseX = pos.x();
  }
  _downPosition = pos;
  _dragged = false;
}

void KLineChart::mouseMoveEvent(QMouseEvent *e) {
  const QPointF pos = e->position();
  if (_alertDragActive()) {
    _scheduleAlertPreview(pos.y());
    return;
  }
  if (_mouseDown) {
    if (!_dragged &&
        std::abs(pos.x() - _downPosition.x()) + std::abs(pos.y() - _downPosition.y()) > 5)
      _dragged = true;
    _controller->scroll(pos.x() - _lastMouseX, _estimateCandleWidth());
    _lastMouseX = pos.x();
    return;
  }
  if (e->buttons() != Qt::NoButton) return;
  setCursor(_hitTestAlertLine(pos.y()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
  _handleExplanationHover(pos);
  if (_crosshairTracking) _scheduleCrosshair(pos);
}

void KLineChart::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(e);
    return;
  }
  const QPointF pos = e->position();
  if (_alertDragActive()) {
    _pendingPreviewY = pos.y();
    _finishAlertDrag();
  } else if (_mouseDown && !_dragged) {
    _handleMouseClick(pos);
  }
  _mouseDown = false;
}

void KLineChart::leaveEvent(QEvent *) {
  _cancelHoverExplanation();
}

void KLineChart::focusInEvent(QFocusEvent *) {
  update();
}
void KLineChart::focusOutEvent(QFocusEvent *) {
  update();
}

// --- wheel and keys ---

void KLineChart::wheelEvent(QWheelEvent *e) {
  e->accept();
  if (_alertDragActive()) return;
  const bool control = e->modifiers().testFlag(Qt::ControlModifier);
  const bool alt = e->modifiers().testFlag(Qt::AltModifier);
  // Some platforms turn Alt + wheel into a horizontal wheel.
  QPoint pixels = e->pixelDelta(), angle = e->angleDelta();
  if (alt && angle.y() == 0 && pixels.y() == 0) {
    pixels = pixels.transposed();
    angle = angle.transposed();
  }
  // Downwards positive, in pixels: wheel down shows older bars.
  const double dy = !pixels.isNull() ? -pixels.y() : -angle.y() * kWheelNotchPixels / 120;
  if (dy == 0) return;
  if (control || alt)
    _controller->zoom(dy >= 0 ? kZoomOut : kZoomIn);
  else
    _controller->scroll(dy, _estimateCandleWidth());
}

void KLineChart::keyPressEvent(QKeyEvent *e) {
  if (_alertDragActive()) {  // every key is swallowed while a line is dragged
    e->accept();
    return;
  }
  const double slot = _estimateCandleWidth();
  switch (e->key()) {
    case Qt::Key_Left:
      _controller->scroll(-5 * slot, slot);
      break;
    case Qt::Key_Right:
      _controller->scroll(5 * slot, slot);
      break;
    case Qt::Key_Up:
      _controller->zoom(kZoomIn);
      break;
    case Qt::Key_Down:
      _controller->zoom(kZoomOut);
      break;
    default:
      e->ignore();
      return;
  }
  e->accept();
}

// --- explanations ---

void KLineChart::_handleExplanationHover(QPointF point) {
  if (_mouseDown || _alertDragActive() || _pinnedTarget) {
    _cancelHoverExplanation();
    return;
  }
  const auto target = _targetAt(point);
  if (target && target->kind == ChartHitTargetKind::candle) {
    _cancelHoverExplanation();
    return;
  }
  const bool same =
      target ? (_hoverCandidate && _hoverCandidate->id == target->id) : !_hoverCandidate;
  if (same) return;
  _hoverTimer.stop();
  _hoverCandidate = target;
  if (_shownHoverTarget) {
    _shownHoverTarget.reset();
    _buildExplanationOverlay();
  }
  if (target) {
    _explanationAnchor = point;
    _hoverTimer.start();
  }
}

void KLineChart::_hoverTimerFired() {
  if (!_hoverCandidate) return;
  _shownHoverTarget = _hoverCandidate;
  _buildExplanationOverlay();
}

void KLineChart::_cancelHoverExplanation() {
  _hoverTimer.stop();
  _hoverCandidate.reset();
  if (_shownHoverTarget) {
    _shownHoverTarget.reset();
    _buildExplanationOverlay();
  }
}

bool KLineChart::_pinExplanationAt(QPointF point) {
  const auto target = _targetAt(point);
  if (!target || target->kind == ChartHitTargetKind::candle) return false;
  _hoverTimer.stop();
  _hoverCandidate.reset();
  _shownHoverTarget.reset();
  _pinnedTarget = target;
  _explanationAnchor = point;
  _buildExplanationOverlay();
  return true;
}

void KLineChart::_closePinnedExplanation() {
  if (!_pinnedTarget) return;
  _pinnedTarget.reset();
  _buildExplanationOverlay();
}

void KLineChart::_buildExplanationOverlay() {
  const std::optional<ChartHitTarget> &shown = _pinnedTarget ? _pinnedTarget : _shownHoverTarget;
  if (!shown) {
    _card->hide();
    return;
  }
  _card->show(buildChartExplanation(*shown, _controller->bars()), _pinnedTarget.has_value());
  _card->place(_explanationAnchor, _plotWidth(), height());
}

// --- touch ---

bool KLineChart::event(QEvent *e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return _touchEvent(static_cast<QTouchEvent *>(e));
    case QEvent::UngrabMouse:  // the pointer was taken away: a cancel
      _finishAlertDrag();
      _mouseDown = false;
      break;
    case QEvent::NativeGesture: {
      auto *g = static_cast<QNativeGestureEvent *>(e);
      if (g->gestureType() == Qt::ZoomNativeGesture && !_alertDragActive() && 1 + g->value() > 0)
        _controller->zoom(1 + g->value());
      return true;
    }
    default:
      break;
  }
  return QWidget::event(e);
}

bool KLineChart::eventFilter(QObject *watched, QEvent *e) {
  // However the card goes, keys it held (or a pinned card's) are the chart's
  // again: taken while hiding, before Qt moves them on to the next widget.
  if (watched == _card && e->type() == QEvent::Hide && isVisible()) {
    const QWidget *focus = QApplication::focusWidget();
    if (_card->pinned() || (focus && _card->isAncestorOf(focus))) setFocus(Qt::OtherFocusReason);
  }
  return QWidget::eventFilter(watched, e);
}

bool KLineChart::_touchEvent(QTouchEvent *e) {
  const QList<QEventPoint> &points = e->points();
  e->accept();
  if (points.isEmpty()) return true;
  const QPointF pos = points.first().position();
  switch (e->type()) {
    case QEvent::TouchBegin:
      _touchActive = true;
      _touchMoved = _longPressing = _pinching = false;
      _touchStart = _touchLast = pos;
      _lastPinchScale = 1.0;
      _longPress.start();
      break;
    case QEvent::TouchUpdate:
      if (points.size() >= 2) {
        _longPress.stop();
        _touchMoved = true;
        const double distance = QLineF(points.at(0).position(), points.at(1).position()).length();
        if (!_pinching) {
          _pinching = true;
          _pinchStartDistance = distance;
          _lastPinchScale = 1.0;
        } else if (_pinchStartDistance > 0 && !_alertDragActive()) {
          const double scale = distance / _pinchStartDistance;
          if (std::abs(scale - _lastPinchScale) > 0.01) {
            _controller->zoom(scale / _lastPinchScale);
            _lastPinchScale = scale;
          }
        }
        break;
      }
      if (_longPressing) {
        _showCrosshairAt(pos);
        break;
      }
      if (!_touchMoved && QLineF(_touchStart, pos).length() > kTouchSlop) {
        _touchMoved = true;
        _longPress.stop();
      }
      if (_touchMoved && !_pinching && !_mouseDown && !_alertDragActive())
        _controller->scroll(pos.x() - _touchLast.x(), _estimateCandleWidth());
      _touchLast = pos;
      break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      _longPress.stop();
      if (_longPressing)
        _hideCrosshair();
      else if (e->type() == QEvent::TouchEnd && !_touchMoved && !_pinching)
        _handleTouchTap(pos);
      _touchActive = _touchMoved = _longPressing = _pinching = false;
      break;
    default:
      break;
  }
  return true;
}

void KLineChart::_longPressFired() {
  if (!_touchActive || _touchMoved || _pinching) return;
  _longPressing = true;
  _showCrosshairAt(_touchLast);
}

}  // namespace pq
