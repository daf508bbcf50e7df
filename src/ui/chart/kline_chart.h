#pragma once

#include "chart/chart_hit_target.h"
#include "chart/kline_chart_frame.h"
#include "wire/util/listener_remover.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QTouchEvent>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace pq {

class ChartExplanationCard;
class KLineController;

// The chart view: the cached chart picture with the crosshair layer over it
// and the explanation card on top; turns mouse, wheel, touch and keys into
// operations of its controller. Reports the crosshair's bar time and the
// final price of a dragged alert line to its owner. The controller belongs
// to the owner and must outlive the view.
class KLineChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHoverDelayMs = 2000;
  static constexpr int kLongPressMs = 500;
  static constexpr double kTouchSlop = 18;

  explicit KLineChart(KLineController &controller, QWidget *parent = nullptr);
  ~KLineChart() override;

  KLineController &chartController() const { return *_controller; }

  // The time (seconds) of the bar under the crosshair after it moved, none
  // after this view hid it.
  std::function<void(std::optional<std::int64_t>)> onCrosshairChanged;
  // Once per alert-line drag that previewed a price: the alert's type and price.
  std::function<void(const QString &type, double price)> onAlertLineDrag;
  // A dragged alert line snapped to another pivot level. Stands for the
  // selection tick of touch screens; the desktop has no haptics to play.
  std::function<void()> onSelectionTick;

  QSize sizeHint() const override { return QSize(800, 500); }

 protected:
  bool event(QEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void leaveEvent(QEvent *e) override;
  void focusInEvent(QFocusEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;

 private:
  friend class KLineChartTestPeer;

  double _plotWidth() const;
  double _estimateCandleWidth() const;
  std::optional<ChartHitTarget> _targetAt(QPointF point) const;
  std::optional<ChartHitTarget> _candleTargetAt(QPointF point) const;
  void _reportCrosshair();
  void _reportCrosshairHidden();
  void _showCrosshairAt(QPointF point);
  void _hideCrosshair();
  void _crosshairChanged();

  void _handleTouchTap(QPointF point);
  void _handleMouseClick(QPointF point);
  void _scheduleCrosshair(QPointF point);
  void _applyPendingCrosshair();

  std::optional<QString> _hitTestAlertLine(double y) const;
  void _scheduleAlertPreview(double y);
  void _applyPendingAlertPreview();
  void _applyAlertPreview(double y);
  void _finishAlertDrag();
  bool _alertDragActive() const { return _draggedAlertType.has_value(); }

  void _handleExplanationHover(QPointF point);
  void _cancelHoverExplanation();
  bool _pinExplanationAt(QPointF point);
  void _closePinnedExplanation();
  void _buildExplanationOverlay();
  void _hoverTimerFired();

  bool _touchEvent(QTouchEvent *e);
  void _longPressFired();

  KLineController *_controller;
  KLineChartFrame _frame;
  ChartExplanationCard *_card;
  bool _paintedBars = false;  // the last frame showed bars

  // Mouse-button drag.
  bool _mouseDown = false;
  double _lastMouseX = 0;
  QPointF _downPosition;
  bool _dragged = false;

  // Crosshair following the mouse, at most once per frame.
  bool _crosshairTracking = false;
  std::optional<QPointF> _pendingHoverPosition;
  QTimer _crosshairFrame;
  QRegion _crosshairDrawn;                    // where the crosshair layer last drew
  std::optional<std::int64_t> _reportedTime;  // the bar time last told to the owner

  // Alert-line drag.
  std::optional<QString> _draggedAlertType;
  std::optional<double> _pendingPreviewY;
  std::optional<double> _previewedPrice;
  std::optional<double> _lastSnappedPrice;
  QTimer _previewFrame;

  // Explanations.
  QTimer _hoverTimer;
  std::optional<ChartHitTarget> _hoverCandidate;
  std::optional<ChartHitTarget> _shownHoverTarget;
  std::optional<ChartHitTarget> _pinnedTarget;
  QPointF _explanationAnchor;

  // Touch: one finger taps, drags or long-presses; two pinch.
  QTimer _longPress;
  bool _touchActive = false;
  bool _touchMoved = false;
  bool _longPressing = false;
  bool _pinching = false;
  QPointF _touchStart;
  QPointF _touchLast;
  double _pinchStartDistance = 0;
  double _lastPinchScale = 1.0;

  ListenerRemover _chartListener;
  ListenerRemover _crosshairListener;
  ListenerRemover _themeListener;
};

}  // namespace pq
