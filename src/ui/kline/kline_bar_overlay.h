#pragma once

#include "wire/models/kline_chan.h"
#include "wire/util/listener_remover.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace pq {

class KLineController;

// What a piece of the bar overlay means, so it is coloured by the theme in
// use when painted: labels and the time in the muted text colour, values in
// the rise or fall colour of the bar, the range in the main text colour.
enum class BarOverlayTone { muted, primary, rise, fall };

struct BarOverlaySegment {
  QString text;
  BarOverlayTone tone = BarOverlayTone::primary;
  // A segment that starts a new group: the overlay may wrap only here.
  bool groupStart = false;
  bool operator==(const BarOverlaySegment &) const = default;
};

// "周一".."周日" for a bar time text (ISO date or date-time, "T" or a blank
// between); empty when the text does not parse.
QString barWeekday(const QString &timeText);

// The overlay's volume: from 1e8 "亿" with 2 decimals, from 1e4 "万" with 1
// decimal, else the whole number.
QString formatBarOverlayVolume(double volume);

// The overlay of one bar: its time and weekday, 开高低收 and 量, and, only when
// `previousClose` is above 0, 涨跌 and 振幅 measured against it.
std::vector<BarOverlaySegment> barOverlaySegments(const ChanBar &bar, double previousClose);

// The overlay for the controller's crosshair: empty while the crosshair is
// hidden or its index gives no bar.
std::vector<BarOverlaySegment> barOverlaySegmentsAt(const KLineController &controller);

// All segments' texts joined, as the overlay reads.
QString barOverlayText(const std::vector<BarOverlaySegment> &segments);

// The bar overlay of one chart, placed by its parent over the chart's top
// left corner: follows the controller's crosshair and bars, hidden while
// there is nothing to show, and lets the pointer through to the chart.
// Wraps between groups when narrower than its text (see fitToWidth).
class KLineBarOverlay : public QWidget {
  Q_OBJECT
 public:
  // `controller` must outlive the overlay.
  explicit KLineBarOverlay(KLineController &controller, QWidget *parent = nullptr);

  const std::vector<BarOverlaySegment> &segments() const { return _segments; }
  QString text() const { return barOverlayText(_segments); }
  // The widest the overlay may grow (e.g. the chart's width minus the
  // buttons); it wraps into more lines beyond that. Until this is called,
  // the parent's width minus kParentMargin.
  void setMaximumTextWidth(int width);
  static constexpr int kParentMargin = 64;

  QSize sizeHint() const override;
  // Its top over the chart: `margin`, or just under the chart's value legend
  // when that reaches lower, so the two never cover each other.
  int topBelowLegend(int margin) const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _rebuild();
  void _applyTextWidth(int width);
  std::vector<std::vector<int>> _layoutLines() const;

  KLineController &_controller;
  std::vector<BarOverlaySegment> _segments;
  int _maxTextWidth = 4000;
  bool _followParentWidth = true;
  ListenerRemover _crosshairListener;
  ListenerRemover _dataListener;
};

}  // namespace pq
