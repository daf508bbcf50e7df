#include "chart/chart_legend.h"

#include "chart/chart_colors.h"
#include "chart/chart_draw.h"
#include "chart/kline_controller.h"
#include "chart/kline_painter.h"

#include <algorithm>
#include <cmath>

namespace pq {

std::optional<int> legendBar(const KLineController &c) {
  const int n = int(c.displayBars().size());
  if (n == 0) return std::nullopt;
  if (c.crosshairVisible())
    if (const auto i = c.crosshairIndex(); i && *i >= 0 && *i < n) return *i;
  // The newest bar on screen: scrolled back, the values are those of the
  // history in view.
  return std::clamp(c.endIndex() - 1, 0, n - 1);
}

QString legendNumber(double v) {
  return QString::number(v, 'f', std::abs(v) < 1 ? 3 : 2);
}

std::vector<LegendItem> priceLegendItems(const KLineController &c, int index, bool isLight) {
  std::vector<LegendItem> out;
  for (int period : c.config().maPeriods) {
    const OptDouble v = c.cachedMA(period, index);
    if (!v || !std::isfinite(*v)) continue;
    out.push_back(
        {QStringLiteral("MA%1 %2").arg(period).arg(legendNumber(*v)), maColor(period, isLight)});
  }
  return out;
}

std::vector<LegendItem> subLegendItems(const KLineController &c, int index, bool isLight) {
  const ChartColors &colors = ChartColors::of(isLight);
  const DisplayBars &bars = c.displayBars();
  std::vector<LegendItem> out;
  if (index < 0 || std::size_t(index) >= bars.size()) return out;
  const MarketOhlcvPayload &b = bars[std::size_t(index)].ohlcv;
  if (c.config().subIndicator == SubIndicator::vol) {
    out.push_back({QStringLiteral("VOL ") + KLinePainter::fmtVol(b.volume),
                   b.close >= b.open ? colors.riseText : colors.fallText});
    for (const auto &[k, color] : {std::pair{5, colors.mainLine}, std::pair{10, colors.yellow}}) {
      if (index < k - 1) continue;
      double sum = 0;
      for (int j = index - k + 1; j <= index; ++j) sum += bars[std::size_t(j)].ohlcv.volume;
      out.push_back({QStringLiteral("MA%1 %2").arg(k).arg(KLinePainter::fmtVol(sum / k)), color});
    }
    return out;
  }
  const auto add = [&out](const char *name, const OptDouble &v, QRgb color) {
    if (v && std::isfinite(*v))
      out.push_back({QString::fromLatin1(name) + QLatin1Char(' ') + legendNumber(*v), color});
  };
  add("DIF", b.dif, colors.mainLine);
  add("DEA", b.dea, colors.ma10);
  const double m = b.macd.value_or(0);
  add("MACD", b.macd, m >= 0 ? colors.riseText : colors.fallText);
  return out;
}

void drawLegendRow(QPainter &p, chartdraw::RectFiller &fill, ChartTextCache &texts,
                   const QRectF &place, const std::vector<LegendItem> &items, QRgb box,
                   const LegendRowStyle &style) {
  double right = place.left() + style.inset;
  std::size_t shown = 0;
  for (; shown < items.size(); ++shown) {
    const double w = texts.get(items[shown].text, style.font).size.width();
    if (right + w > place.right() - 4) break;
    right += w + style.gap;
  }
  if (shown == 0) return;
  chartdraw::fillLabelBox(
      fill, QRectF(place.topLeft(), QPointF(right - style.gap + 4, place.bottom())), box);
  double x = place.left() + style.inset;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto &e = texts.get(items[i].text, style.font);
    const double y =
        style.centred ? place.top() + (place.height() - e.size.height()) / 2 : place.top() + 1;
    texts.draw(p, e, QPointF(x, y), QColor::fromRgba(items[i].color));
    x += e.size.width() + style.gap;
  }
}

}  // namespace pq
