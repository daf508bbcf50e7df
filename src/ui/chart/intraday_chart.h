#pragma once

#include "chart/intraday_chart_frame.h"
#include "wire/util/listener_remover.h"

#include <QPointF>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace pq {

class IntradayController;

// The 分时 view: the cached picture of the day with the crosshair layer over
// it. A click puts the crosshair on the minute under the pointer, which it
// then follows until the next click; the arrow keys step it a minute at a
// time (Escape hides it). Reports the crosshair minute's bar time to its
// owner. The controller belongs to the owner and must outlive the view.
class IntradayChart : public QWidget {
  Q_OBJECT
 public:
  explicit IntradayChart(IntradayController &controller, QWidget *parent = nullptr);

  IntradayController &controller() const { return *_controller; }
  // The bar time (seconds) of the crosshair's minute after it moved, none
  // after this view hid it.
  std::function<void(std::optional<std::int64_t>)> onCrosshairChanged;

  QSize sizeHint() const override { return QSize(800, 500); }

 protected:
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void focusInEvent(QFocusEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;

 private:
  int _slotAt(double x) const;
  void _moveCrosshairTo(int slot);
  void _hideCrosshair();
  void _applyPendingMove();
  // Only the strips the crosshair layer drew in and draws in now.
  void _crosshairChanged();

  IntradayController *_controller;
  IntradayChartFrame _frame;
  bool _tracking = false;
  std::optional<double> _pendingX;
  QTimer _moveFrame;  // the pointer followed at most once per frame
  QRegion _crosshairDrawn;
  ListenerRemover _listener;
  ListenerRemover _crosshairListener;
  ListenerRemover _themeListener;
};

}  // namespace pq
