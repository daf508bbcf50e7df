#include "chart/kline_crosshair_painter.h"

#include "chart/chart_colors.h"
#include "chart/chart_draw.h"
#include "chart/chart_legend.h"
#include "chart/kline_controller.h"
#include "chart/kline_layout.h"
#include "chart/kline_painter.h"

#include <algorithm>
#include <cmath>

namespace pq {

QString formatCrosshairPriceLabel(double price, double referencePrice) {
  QString text = QString::number(price, 'f', 2);
  if (referencePrice > 0) {
    const double change = (price / referencePrice - 1) * 100;
    text += QLatin1Char(' ');
    if (change > 0) text += QLatin1Char('+');
    text += QString::number(change, 'f', 2) + QLatin1Char('%');
  }
  return text;
}

KLineCrosshairPainter::KLineCrosshairPainter(const KLineController &controller, bool isLight)
    : _controller(&controller), _isLight(isLight) {}

void KLineCrosshairPainter::_drawLegend(QPainter &p, const QRectF &place,
                                        const std::vector<LegendItem> &items) {
  // Entries that would run past the place the frame kept are left out.
  chartdraw::RectFiller fill(p);
  drawLegendRow(p, fill, _texts, place, items, ChartColors::of(_isLight).labelBox(),
                {ChartFont::label10Medium, 8, 4, false});
}

void KLineCrosshairPainter::paint(QPainter &p, QSizeF size) {
  const KLineController &c = *_controller;
  const DisplayBars &bars = c.displayBars();
  const int start = c.startIndex(), end = c.endIndex();
  // The value legends read the crosshair's bar, else the last: drawn here,
  // they follow the pointer without the chart being repainted.
  if (const auto bar = legendBar(c)) {
    p.save();
    if (const auto &place = c.legendPlaces().price)
      _drawLegend(p, *place, priceLegendItems(c, *bar, _isLight));
    if (const auto &place = c.legendPlaces().sub)
      _drawLegend(p, *place, subLegendItems(c, *bar, _isLight));
    p.restore();
  }
  if (!c.crosshairVisible() || bars.empty() || end <= start || !(c.minPrice() < c.maxPrice()))
    return;
  const KLineChartLayout l = KLineChartLayout::fromSize(size);
  const TimeScale time = TimeScale::fit(start, end - start, l.chartWidth);
  const double s = time.slot;
  const auto y = [&c](double price) { return c.priceScale().y(price); };
  const QColor labelText = QColor::fromRgba(ChartColors::crosshairLabelText);
  p.save();
  chartdraw::RectFiller fill(p);
  if (const auto index = c.crosshairIndex(); index && *index >= start && *index < end) {
    const MarketOhlcvPayload &b = bars[std::size_t(*index)].ohlcv;
    const double x = time.x(*index);
    fill.fill(QRectF(QPointF(x - 0.7 * s, y(b.high) - 4), QPointF(x + 0.7 * s, y(b.low) + 4)),
              QColor::fromRgba(ChartColors::crosshairHighlight));
  }
  const QColor lineColor = QColor::fromRgba(ChartColors::of(_isLight).axisText);
  double cx = c.crosshairX();
  const double cy = c.crosshairY();
  // The line, its time label, the highlight and the screen's bar read-out
  // name one bar: when the chart was resized or its bars replaced since the
  // crosshair was placed, its x no longer lies in that bar's slot.
  if (const auto index = c.crosshairIndex();
      index && *index >= start && *index < end && int(time.indexAt(cx)) != *index)
    cx = time.x(*index);
  chartdraw::fillAxisLine(fill, QPointF(cx, 0), QPointF(cx, l.timeAxisTop()), 1, lineColor);
  chartdraw::fillAxisLine(fill, QPointF(0, cy), QPointF(l.chartWidth, cy), 1, lineColor);

  p.setRenderHint(QPainter::Antialiasing, true);
  if (cy >= l.plotTop && cy <= l.plotBottom) {
    if (const auto price = c.yToPrice(cy)) {
      const auto &e = _texts.get(formatCrosshairPriceLabel(*price, c.referenceOpenPrice()),
                                 ChartFont::label10Bold);
      const double boxWidth = std::max(e.size.width() + 8, 54.0);
      const QRectF box(std::max(l.width - boxWidth, 0.0), cy - e.size.height() / 2 - 2, boxWidth,
                       e.size.height() + 4);
      chartdraw::fillLabelBox(fill, box, ChartColors::gold);
      _texts.draw(p, e, QPointF(box.left() + 4, box.top() + 2), labelText);
    }
  }
  const int at = std::isfinite(cx) ? static_cast<int>(time.indexAt(cx)) : -1;
  if (at >= 0 && std::size_t(at) < bars.size()) {
    const auto &e =
        _texts.get(KLinePainter::shortTimeText(bars[std::size_t(at)].ohlcv.time.toQString()),
                   ChartFont::label10Bold);
    const double boxWidth = e.size.width() + 8;
    const double left = std::clamp(cx - boxWidth / 2, 0.0, std::max(l.chartWidth - boxWidth, 0.0));
    const QRectF box(left, l.timeAxisTop() + 1, boxWidth, e.size.height() + 4);
    chartdraw::fillLabelBox(fill, box, ChartColors::gold);
    _texts.draw(p, e, QPointF(left + 4, l.timeAxisTop() + 3), labelText);
  }
  p.restore();
}

}  // namespace pq
