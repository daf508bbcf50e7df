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
  // The least price plot of each chart stacked at an even split: below it
  // the candles are slivers, and the charts stand side by side instead.
  static constexpr int kLeastStackedPlot = 80;
  // The least width of a panel side by side.
  static constexpr int kLeastSideBySide = 240;

  KLineDualView(KLineChartPanel *first, KLineChartPanel *second, QWidget *parent = nullptr);

  void setMode(DualViewMode mode);
  DualViewMode mode() const { return _mode; }
  void setRatio(double ratio);
  double ratio() const { return _ratio; }
  KLineSplitDivider *divider() const { return _divider; }

  // The height the panels' headers (and the divider, stacked) take from a
  // view `width` wide in the current mode: what is left is chart canvas.
  int chromeHeight(int width) const;
  // Whether two charts stacked in a view of `size` would each keep a price
  // plot of kLeastStackedPlot at an even split.
  bool stackingFits(QSize size) const;

  // After a drag moved the ratio (to save it); at the end of the drag.
  std::function<void(double ratio)> onRatioChanged;
  std::function<void()> onRatioSettled;
  // A header changed its height (chips shown or hidden, a line wrapped).
  std::function<void()> onHeadersChanged;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _place();
  // The first panel's width side by side in a view `width` wide.
  int _sideBySideFirst(int width) const;

  KLineChartPanel *_first;
  KLineChartPanel *_second;
  KLineSplitDivider *_divider;
  DualViewMode _mode = DualViewMode::none;
  double _ratio = 0.5;
};

}  // namespace pq
