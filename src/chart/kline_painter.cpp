#include "chart/kline_painter.h"

#include "chart/chart_draw.h"
#include "chart/hairlines.h"
#include "chart/kline_controller.h"
#include "chart/kline_paint_frame.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pq {
namespace {

// A whole-pixel rectangle spanning x0..x1 and y0..y1, at least 1 pixel each way.
QRect snappedRect(double x0, double x1, double y0, double y1) {
  const int left = chartdraw::roundPixel(std::min(x0, x1));
  const int right = std::max(left + 1, chartdraw::roundPixel(std::max(x0, x1)));
  const int top = chartdraw::roundPixel(std::min(y0, y1));
  const int bottom = std::max(top + 1, chartdraw::roundPixel(std::max(y0, y1)));
  return QRect(left, top, right - left, bottom - top);
}

// A whole-pixel rectangle of width `w` centred on x.
QRect centredBar(double x, double w, double y0, double y1) {
  return snappedRect(x - w / 2, x + w / 2, y0, y1);
}

}  // namespace

KLinePainter::KLinePainter(KLineController &controller, bool isLight)
    : _controller(&controller), _isLight(isLight) {}

QString KLinePainter::fmtVol(double v) {
  if (v >= 100000000) return QString::number(v / 100000000, 'f', 1) + QStringLiteral("亿");
  if (v >= 10000) return QString::number(v / 10000, 'f', 1) + QStringLiteral("万");
  return QString::number(std::llround(v));
}

QString KLinePainter::shortTimeText(const QString &time) {
  // ISO times (futures bars) read as "03-15 10:30", like the server's form.
  if (time.size() > 15) return time.mid(5, 11).replace(QLatin1Char('T'), QLatin1Char(' '));
  if (time.size() > 9) return time.mid(5, 5);
  return time;
}

void KLinePainter::appendDashes(std::vector<QLineF> &out, QPointF from, QPointF to, double dash,
                                double gap) {
  const QPointF delta = to - from;
  const double length = std::hypot(delta.x(), delta.y());
  if (!(length > 0) || !std::isfinite(length) || !(dash > 0)) return;
  const QPointF unit = delta / length;
  // A dashed line thousands of screens long (a point far off the price
  // range) draws only its first screens' worth.
  const double limit = std::min(length, 20000.0);
  for (double at = 0; at < limit; at += dash + gap)
    out.emplace_back(from + unit * at, from + unit * std::min(at + dash, length));
}

void KLinePainter::_drawText(QPainter &p, const ChartTextCache::Entry &e, QPointF topLeft,
                             const QColor &color) {
  _texts.draw(p, e, topLeft, color);
}

void KLinePainter::_drawPolyline(chartdraw::Hairlines &lines, QRgb color) {
  if (_points.size() >= 2) lines.drawPolyline(_points.data(), int(_points.size()), color);
  _points.clear();
}

void KLinePainter::paint(QPainter &painter, QSizeF size) {
  KLineController &c = *_controller;
  const ChartColors &colors = ChartColors::of(_isLight);
  const QRectF canvas(QPointF(0, 0), size);
  if (c.displayBars().empty()) {
    c.replaceRenderHitTargets({});
    painter.fillRect(canvas, QColor::fromRgba(colors.background));
    return;
  }
  PaintFrame f;
  f.layout = KLineChartLayout::fromSize(size);
  f.colors = &colors;
  f.isLight = _isLight;
  f.bars = &c.displayBars();
  f.start = c.startIndex();
  f.end = c.endIndex();
  f.time = TimeScale::fit(f.start, f.end - f.start, f.layout.chartWidth);
  f.w = 0.7 * f.time.slot;

  // Ranges over the visible bars; values that are not finite are left out
  // so that nothing divides by infinity.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  const auto widen = [&](double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  for (int i = f.start; i < f.end; ++i) {
    const MarketOhlcvPayload &b = (*f.bars)[std::size_t(i)].ohlcv;
    widen(b.high);
    widen(b.low);
    if (std::isfinite(b.volume)) f.maxVolume = std::max(f.maxVolume, b.volume);
    const double dif = b.dif.value_or(0), dea = b.dea.value_or(0), macd = b.macd.value_or(0);
    if (std::isfinite(dif) && std::isfinite(dea) && std::isfinite(macd)) {
      f.macdMax = std::max({f.macdMax, std::abs(macd), dif, dea});
      f.macdMin = std::min({f.macdMin, dif, dea, macd});
    }
  }
  for (int period : c.config().maPeriods) {
    const std::vector<OptDouble> &ma = c.getMA(period);
    for (int i = f.start; i < f.end && i < int(ma.size()); ++i)
      if (ma[std::size_t(i)]) widen(*ma[std::size_t(i)]);
  }
  if (hi < lo) lo = hi = 0;
  if (hi > lo) {
    const double pad = (hi / 2 - lo / 2) * 0.1;
    lo = std::max(lo - pad, std::numeric_limits<double>::lowest());
    hi = std::min(hi + pad, std::numeric_limits<double>::max());
  }
  f.price = PriceScale{f.layout.plotTop, f.layout.plotHeight(), lo, hi};
  c.updatePaintLayout(f.layout.plotTop, f.layout.plotHeight(), lo, hi, f.layout.chartWidth);

  _targets.clear();
  _layoutLabels(f);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(canvas, QColor::fromRgba(colors.background));
  _drawGrid(painter, f);

  // The layers of the price panel stay in it: a pivot or gap far off its
  // prices reaches neither the lower panel nor the axes.
  painter.setClipRect(QRectF(0, 0, f.layout.chartWidth, f.layout.mainBottom));
  const KLineChartConfig &config = c.config();
  if (config.showZhongShu) _drawPivotBoxes(painter, f);
  if (config.showGap && !c.gaps().empty()) _drawGapBands(painter, f);
  _drawCandles(painter, f);
  _drawLabels(painter, LabelLayer::gapMarkers);
  if (!config.maPeriods.empty()) _drawMovingAverages(painter, f);
  if (config.showGridPrice && !c.gridLines().empty()) _drawGridPriceLines(painter, f);
  if (config.showBi) {
    _drawStrokes(painter, f);
    _drawLabels(painter, LabelLayer::stages);
  }
  if (config.showHigherLevelBi && c.alignedHigherLevelBi().size() >= 2)
    _drawNeighbourStrokes(painter, f, true);
  if (config.showLowerLevelBi &&
      (c.alignedLowerLevelBi().size() >= 2 || !c.alignedLowerLevelZs().empty())) {
    _drawLowerPivotFrames(painter, f);
    if (c.alignedLowerLevelBi().size() >= 2) _drawNeighbourStrokes(painter, f, false);
  }
  // The boxes lie under the candles; their tags over everything drawn so far.
  _drawLabels(painter, LabelLayer::pivotTags);
  _drawLabels(painter, LabelLayer::gapBands);
  _drawLabels(painter, LabelLayer::fractals);
  _drawLabels(painter, LabelLayer::signals);
  painter.setClipRect(QRectF(0, f.layout.mainBottom, f.layout.chartWidth,
                             f.layout.timeAxisTop() - f.layout.mainBottom));
  if (config.subIndicator == SubIndicator::vol)
    _drawVolume(painter, f);
  else
    _drawMacd(painter, f);
  painter.setClipping(false);
  _drawAxes(painter, f);
  if (!c.alerts().empty()) {
    _drawAlertLines(painter, f);
    _drawLabels(painter, LabelLayer::alertTags);
  }
  painter.restore();
  c.replaceRenderHitTargets(_targets);
}

void KLinePainter::_drawGrid(QPainter &p, const PaintFrame &f) {
  const KLineChartLayout &l = f.layout;
  const int n = l.gridIntervals();
  const QColor grid = QColor::fromRgba(f.colors->grid);
  chartdraw::RectFiller fill(p);
  const auto line = [&](double y) {
    chartdraw::fillAxisLine(fill, QPointF(0, y), QPointF(l.chartWidth, y), 0.5, grid);
  };
  for (int i = 0; i <= n; ++i) line(l.plotTop + i * l.plotHeight() / n);
  for (double y : {(l.subTop + l.subBottom) / 2, l.subTop, l.subBottom}) line(y);
}

void KLinePainter::_drawCandles(QPainter &p, const PaintFrame &f) {
  // Bodies and wicks as whole-pixel rectangles.
  chartdraw::RectFiller fill(p);
  for (int i = f.start; i < f.end; ++i) {
    const MarketOhlcvPayload &b = (*f.bars)[std::size_t(i)].ohlcv;
    const QRgb color = b.close >= b.open ? ChartColors::rise : ChartColors::fall;
    const double x = f.x(i);
    const int wickX = static_cast<int>(std::floor(x));
    const double yHigh = f.y(b.high), yLow = f.y(b.low);
    const int wickTop = chartdraw::roundPixel(std::min(yHigh, yLow));
    const int wickBottom = chartdraw::roundPixel(std::max(yHigh, yLow));
    fill.fill(QRect(wickX, wickTop, 1, std::max(1, wickBottom - wickTop)), color);
    const double yTop = f.y(std::max(b.open, b.close));
    const double yBottom = f.y(std::min(b.open, b.close));
    if (yBottom - yTop >= 1)
      fill.fill(centredBar(x, f.w, yTop, yBottom), color);
    else  // a flat body: a line of the candle's width
      fill.fill(centredBar(x, f.w, yTop, yTop + 1), color);
  }
}

void KLinePainter::_drawMovingAverages(QPainter &p, const PaintFrame &f) {
  chartdraw::Hairlines lines(p);
  for (int period : _controller->config().maPeriods) {
    const std::vector<OptDouble> &ma = _controller->getMA(period);
    const QRgb color = maColor(period, f.isLight);
    for (int i = f.start; i < f.end && i < int(ma.size()); ++i) {
      const OptDouble v = ma[std::size_t(i)];
      if (!v) {
        _drawPolyline(lines, color);
        continue;
      }
      _points.emplace_back(f.x(i), f.y(*v));
    }
    _drawPolyline(lines, color);
  }
}

void KLinePainter::_drawVolume(QPainter &p, const PaintFrame &f) {
  const QColor rise = lowerPaneBarColor(ChartColors::rise, f.colors->background);
  const QColor fall = lowerPaneBarColor(ChartColors::fall, f.colors->background);
  const double base = f.volumeY(0);
  chartdraw::RectFiller fill(p);
  for (int i = f.start; i < f.end; ++i) {
    const MarketOhlcvPayload &b = (*f.bars)[std::size_t(i)].ohlcv;
    if (!std::isfinite(b.volume)) continue;
    fill.fill(centredBar(f.x(i), f.w, f.volumeY(b.volume), base), b.close >= b.open ? rise : fall);
  }

  // Averages of volume over the displayed bars, from the first bar they need.
  const DisplayBars &bars = *f.bars;
  chartdraw::Hairlines lines(p);
  for (const auto &[k, rgb] : {std::pair{5, f.colors->mainLine}, std::pair{10, f.colors->yellow}}) {
    const int first = std::max(f.start, k - 1);
    if (first < f.end) {
      double sum = 0;
      for (int j = first - k + 1; j <= first; ++j) sum += bars[std::size_t(j)].ohlcv.volume;
      _points.emplace_back(f.x(first), f.volumeY(sum / k));
      for (int i = first + 1; i < f.end; ++i) {
        sum += bars[std::size_t(i)].ohlcv.volume - bars[std::size_t(i - k)].ohlcv.volume;
        _points.emplace_back(f.x(i), f.volumeY(sum / k));
      }
    }
    _drawPolyline(lines, rgb);
  }
}

void KLinePainter::_drawMacd(QPainter &p, const PaintFrame &f) {
  const QColor rise = lowerPaneBarColor(ChartColors::rise, f.colors->background);
  const QColor fall = lowerPaneBarColor(ChartColors::fall, f.colors->background);
  const double zero = f.macdY(0);
  chartdraw::RectFiller fill(p);
  for (int i = f.start; i < f.end; ++i) {
    const double m = (*f.bars)[std::size_t(i)].ohlcv.macd.value_or(0);
    if (!std::isfinite(m)) continue;
    fill.fill(centredBar(f.x(i), f.w, f.macdY(m), zero), m >= 0 ? rise : fall);
  }

  chartdraw::Hairlines lines(p);
  for (const bool dif : {true, false}) {
    const QRgb color = dif ? f.colors->mainLine : f.colors->ma10;
    for (int i = f.start; i < f.end; ++i) {
      const MarketOhlcvPayload &b = (*f.bars)[std::size_t(i)].ohlcv;
      const OptDouble v = dif ? b.dif : b.dea;
      if (!v || !std::isfinite(*v)) {  // a bar without a value is not joined
        _drawPolyline(lines, color);
        continue;
      }
      _points.emplace_back(f.x(i), f.macdY(*v));
    }
    _drawPolyline(lines, color);
  }
}

void KLinePainter::_drawAxes(QPainter &p, const PaintFrame &f) {
  const KLineChartLayout &l = f.layout;
  const QColor text = QColor::fromRgba(f.colors->axisText);
  const QColor grid = QColor::fromRgba(f.colors->grid);
  chartdraw::RectFiller fill(p);
  chartdraw::fillAxisLine(fill, QPointF(l.chartWidth, 0), QPointF(l.chartWidth, l.height), 0.5,
                          grid);
  chartdraw::fillAxisLine(fill, QPointF(0, l.timeAxisTop()), QPointF(l.chartWidth, l.timeAxisTop()),
                          0.5, grid);

  // The price axis's labels were placed with the other tags.
  _drawLabels(p, LabelLayer::gridTags);
  _drawLabels(p, LabelLayer::axisTicks);
  _drawLabels(p, LabelLayer::livePrice);

  const bool volume = _controller->config().subIndicator == SubIndicator::vol;
  const double top = volume ? f.maxVolume : f.macdMax;
  const double bottom = volume ? 0 : f.macdMin;
  const double values[] = {top, (top + bottom) / 2, bottom};
  const double ys[] = {l.subTop, (l.subTop + l.subBottom) / 2, l.subBottom};
  for (int k = 0; k < 3; ++k) {
    const QString label = volume ? fmtVol(values[k]) : QString::number(values[k], 'f', 2);
    const auto &e = _texts.get(label, ChartFont::small9);
    _drawText(p, e, QPointF(l.chartWidth + 4, ys[k] - e.size.height() / 2), text);
  }

  const int count = f.end - f.start;
  const int every = std::clamp((count + 4) / 5, 1, 20);
  const auto label = [&](int i) -> const ChartTextCache::Entry & {
    return _texts.get(shortTimeText((*f.bars)[std::size_t(i)].ohlcv.time.toQString()),
                      ChartFont::small9);
  };
  // Centred under its bar, but kept whole at both ends of the axis.
  const auto left = [&](int i) {
    const double w = label(i).size.width();
    return std::clamp(f.x(i) - w / 2, 0.0, std::max(0.0, l.chartWidth - w));
  };
  const auto width = [&](int i) { return label(i).size.width(); };
  for (int i : timeLabelBars(f.start, f.end, every, left, width))
    _drawText(p, label(i), QPointF(left(i), l.timeAxisTop() + 4), text);
}

std::vector<int> KLinePainter::timeLabelBars(int start, int end, int every,
                                             const std::function<double(int)> &left,
                                             const std::function<double(int)> &width) {
  constexpr double kGap = 6;
  std::vector<int> out;
  double freeFrom = -1e300;
  for (int i = start; i < end; i += std::max(every, 1)) {
    const double x = left(i);
    if (x < freeFrom) continue;
    out.push_back(i);
    freeFrom = x + width(i) + kGap;
  }
  return out;
}

}  // namespace pq
