#include "chart/intraday_crosshair_painter.h"

#include "chart/chart_colors.h"
#include "chart/chart_draw.h"
#include "chart/intraday_controller.h"
#include "chart/intraday_layout.h"
#include "chart/kline_painter.h"

#include <algorithm>
#include <cmath>

namespace pq {
IntradayCrosshairPainter::IntradayCrosshairPainter(const IntradayController &controller,
                                                   bool isLight)
    : _controller(&controller), _isLight(isLight) {}

std::vector<LegendItem> IntradayCrosshairPainter::legendItems(const IntradayDay &day, int slot,
                                                              bool isLight) {
  const ChartColors &c = ChartColors::of(isLight);
  const auto k = std::size_t(slot);
  const double price = day.price[k];
  const double centre = day.centre();
  const QRgb move = !day.hasPercent() || price == centre ? c.mainLine
                    : price > centre                     ? c.riseText
                                                         : c.fallText;
  std::vector<LegendItem> items{{day.slotTime(slot), c.axisText},
                                {QStringLiteral("价 ") + QString::number(price, 'f', 2), move}};
  if (day.hasPercent()) items.push_back({percentChangeText(price, centre), move});
  items.push_back({QStringLiteral("均价 ") + QString::number(day.average[k], 'f', 2), c.yellow});
  items.push_back({QStringLiteral("量 ") + KLinePainter::fmtVol(day.volume[k]), c.mainLine});
  return items;
}

void IntradayCrosshairPainter::paint(QPainter &p, QSizeF size) {
  const IntradayDay &day = _controller->day();
  const auto legend = _controller->legendSlot();
  if (day.empty() || !legend) return;
  const ChartColors &colors = ChartColors::of(_isLight);
  const IntradayLayout l = IntradayLayout::of(size, day);
  p.save();
  chartdraw::RectFiller fill(p);

  // Entries that would not fit the plot's width are left out.
  const double top = 2, height = l.priceTop - 4;
  drawLegendRow(p, fill, _texts,
                QRectF(QPointF(l.plotLeft + 1, top), QPointF(l.plotRight, top + height)),
                legendItems(day, *legend, _isLight), colors.labelBox(),
                {ChartFont::tag11Medium, 10, 3, true});

  if (const auto slot = _controller->crosshairSlot()) {
    const double price = day.price[std::size_t(*slot)];
    const double x = l.time.x(*slot);
    const double y = l.price.y(price);
    const QColor line = QColor::fromRgba(colors.axisText);
    chartdraw::fillAxisLine(fill, QPointF(x, l.priceTop), QPointF(x, l.volumeBottom), 1, line);
    chartdraw::fillAxisLine(fill, QPointF(l.plotLeft, y), QPointF(l.plotRight, y), 1, line);
    const QColor ink = QColor::fromRgba(ChartColors::crosshairLabelText);
    const auto box = [&](const QString &text, double left, double centreY) {
      const auto &e = _texts.get(text, ChartFont::label10Bold);
      const QRectF r(left, centreY - e.size.height() / 2 - 2, e.size.width() + 6,
                     e.size.height() + 4);
      chartdraw::fillLabelBox(fill, r, ChartColors::gold);
      _texts.draw(p, e, QPointF(r.left() + 3, r.top() + 2), ink);
      return r.width();
    };
    const auto width = [&](const QString &text) {
      return _texts.get(text, ChartFont::label10Bold).size.width() + 6;
    };
    const QString priceText = QString::number(price, 'f', 2);
    box(priceText, std::max(0.0, l.plotLeft - width(priceText)), y);
    if (day.hasPercent()) {
      const QString pct = percentChangeText(price, day.centre());
      box(pct, std::min(l.plotRight, l.width - width(pct)), y);
    }
    const QString time = day.slotTime(*slot);
    const double w = width(time);
    const auto &e = _texts.get(time, ChartFont::label10Bold);
    box(time, std::clamp(x - w / 2, 0.0, std::max(0.0, l.width - w)),
        l.timeAxisTop() + 3 + e.size.height() / 2);
  }
  p.restore();
}

}  // namespace pq
