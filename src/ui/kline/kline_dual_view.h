#pragma once

#include "ui/kline/kline_view_settings.h"

#include <QWidget>

#include <functional>

namespace pq {

class KLineChartPanel;

// The divider between the two charts: a bar with a short grip that the
// pointer drags; reports each move's distance along the split.
class KLineSplitDivider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kThickness = 6;

  explicit KLineSplitDivider(QWidget *parent = nullptr);
  void setOrientation(Qt::Orientation splitAlong);
  std::function<void(int distance)> onDrag;
  std::function<void()> onDragEnd;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  Qt::Orientation _along = Qt::Horizontal;
  bool _dragging = false;
  QPointF _last;
};

// One chart panel, or two split by the divider: side by side (horizontal)
// or stacked (vertical). With L the length along the split, the first panel
// gets (L − 6) × ratio and the second the rest; a drag adds its distance / L
// to the ratio, kept within 0.2..0.8.
class KLineDualView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinRatio = KLineViewSettings::kMinSplitRatio;
  static constexpr double kMaxRatio = KLineViewSettings::kMaxSplitRatio;
  // The least chart height a stacked panel keeps under its tabs and chips.
  static constexpr int kLeastStackedChart = 90;
  // The least width of a panel side by side.
  static constexpr int kLeastSideBySide = 240;

  KLineDualView(KLineChartPanel *first, KLineChartPanel *second, QWidget *parent = nullptr);

  void setMode(DualViewMode mode);
  DualViewMode mode() const { return _mode; }
  void setRatio(double ratio);
  double ratio() const { return _ratio; }
  KLineSplitDivider *divider() const { return _divider; }

  // After a drag moved the ratio (to save it); at the end of the drag.
  std::function<void(double ratio)> onRatioChanged;
  std::function<void()> onRatioSettled;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void _place();

  KLineChartPanel *_first;
  KLineChartPanel *_second;
  KLineSplitDivider *_divider;
  DualViewMode _mode = DualViewMode::none;
  double _ratio = 0.5;
};

}  // namespace pq
