#pragma once

#include "chart/chart_text_cache.h"

#include <QRectF>
#include <QRgb>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace pq {

class KLineController;
namespace chartdraw {
class RectFiller;
}

// One entry of a value legend: "MA5 1870.20" in the line's colour.
struct LegendItem {
  QString text;
  QRgb color = 0;
  bool operator==(const LegendItem &) const = default;
};

// The bar the legends read: the one under the crosshair, else the newest
// bar on screen.
std::optional<int> legendBar(const KLineController &controller);

// The moving averages the price pane draws, at bar `index` (those without a
// value there are left out).
std::vector<LegendItem> priceLegendItems(const KLineController &controller, int index,
                                         bool isLight);

// DIF, DEA and MACD, or the volume and its 5- and 10-bar averages, at bar
// `index`, as the lower pane shows.
std::vector<LegendItem> subLegendItems(const KLineController &controller, int index, bool isLight);

// How a legend row sits in its place: the font, the room between entries,
// where the first starts, and whether the texts are centred in the row.
struct LegendRowStyle {
  ChartFont font;
  double gap;
  double inset;
  bool centred;
};

// The entries that fit `place` (4 px short of its right edge; the rest are
// left out) on one label box of colour `box`, from the place's left.
void drawLegendRow(QPainter &p, chartdraw::RectFiller &fill, ChartTextCache &texts,
                   const QRectF &place, const std::vector<LegendItem> &items, QRgb box,
                   const LegendRowStyle &style);

// A legend value: two decimals, three below 1 so small MACD values show.
QString legendNumber(double value);

}  // namespace pq
