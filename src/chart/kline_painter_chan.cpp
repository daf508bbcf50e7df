// The Chan layers of KLinePainter: pivots, gaps, grid prices, strokes of
// this level and its neighbours, alert lines, and the labels placed for
// them before the frame was drawn.
#include "chart/chart_draw.h"
#include "chart/hairlines.h"
#include "chart/kline_paint_frame.h"
#include "chart/kline_painter.h"

#include <algorithm>
#include <cmath>

namespace pq {

void KLinePainter::_drawPivotBoxes(QPainter &p, const PaintFrame &f) {
  const KLineController &c = *_controller;
  const std::vector<ZsRect> &rects = c.zsRects();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  chartdraw::RectFiller fill(p);
  for (std::size_t k = 0; k < rects.size() && k < pl.zsStart.size(); ++k) {
    const int a = pl.zsStart[k], b = pl.zsEnd[k];
    if (a < 0 || b < f.start || a > f.end) continue;
    const ZsRect &r = rects[k];
    const double yUpper = f.y(r.upper), yLower = f.y(r.lower), yMiddle = (yUpper + yLower) / 2;
    const QRectF box =
        QRectF(QPointF(f.x(a) - 4, yUpper), QPointF(f.x(b) + 4, yLower)).normalized();
    ChartHitTarget t;
    t.kind = ChartHitTargetKind::center;
    t.id = pl.centerIds[k];
    t.rect = box;
    t.priority = chartHitTargetPriority(t.kind);
    t.zsRect = r;
    _targets.push_back(std::move(t));

    const QRgb border = r.startsAtTop ? ChartColors::pivotBorderUp : ChartColors::pivotBorderDown;
    // The fill inside a one-pixel border, as whole pixels.
    const QRect outer(
        QPoint(chartdraw::roundPixel(box.left()), chartdraw::roundPixel(box.top())),
        QPoint(chartdraw::roundPixel(box.right()) - 1, chartdraw::roundPixel(box.bottom()) - 1));
    const QColor borderColor = QColor::fromRgba(border);
    fill.fill(
        outer.adjusted(1, 1, -1, -1),
        QColor::fromRgba(r.startsAtTop ? ChartColors::pivotFillUp : ChartColors::pivotFillDown));
    fill.fill(QRect(outer.left(), outer.top(), outer.width(), 1), borderColor);
    fill.fill(QRect(outer.left(), outer.bottom(), outer.width(), 1), borderColor);
    fill.fill(QRect(outer.left(), outer.top() + 1, 1, std::max(outer.height() - 2, 0)),
              borderColor);
    fill.fill(QRect(outer.right(), outer.top() + 1, 1, std::max(outer.height() - 2, 0)),
              borderColor);
    chartdraw::fillAxisDashes(fill, QPointF(box.left(), yMiddle), QPointF(box.right(), yMiddle), 3,
                              2, 0.8, withOpacity(border, 0.6));
    for (double ay : _alertYs) {
      for (double level : {yUpper, yMiddle, yLower}) {
        if (std::abs(level - ay) >= 5) continue;
        chartdraw::fillAxisLine(fill, QPointF(box.left(), level), QPointF(box.right(), level), 2,
                                QColor::fromRgba(ChartColors::gold));
        break;
      }
    }
  }
}

void KLinePainter::_drawGapBands(QPainter &p, const PaintFrame &f) {
  const double height = f.layout.height;
  chartdraw::RectFiller fill(p);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const ClientGap &g : _controller->gaps()) {
    if (g.filled || g.barIndex < f.start - 5 || g.barIndex > f.end + 5) continue;
    const double yTop = f.y(g.top), yBottom = f.y(g.bottom);
    if (yTop > height || yBottom < 0) continue;
    const QRgb color = g.isUp ? ChartColors::gapUp : ChartColors::gapDown;
    const double left = f.x(g.barIndex), right = f.layout.chartWidth;
    const QRectF band = QRectF(QPointF(left, yTop), QPointF(right, yBottom)).normalized();
    fill.fill(band, withOpacity(color, 0.08));
    const QColor edge = withOpacity(color, 0.4);
    chartdraw::fillAxisDashes(fill, band.topLeft(), band.topRight(), 4, 3, 0.8, edge);
    chartdraw::fillAxisDashes(fill, band.bottomLeft(), band.bottomRight(), 4, 3, 0.8, edge);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

void KLinePainter::_drawGridPriceLines(QPainter &p, const PaintFrame &f) {
  const KLineChartLayout &l = f.layout;
  chartdraw::RectFiller fill(p);
  for (const GridLine &g : _controller->gridLines()) {
    const double y = f.y(g.price);
    if (y < l.plotTop || y > l.plotBottom) continue;
    chartdraw::fillAxisDashes(fill, QPointF(0, y), QPointF(l.chartWidth, y), 5, 4, 1,
                              withOpacity(f.colors->goldText, 0.8));
  }
}

void KLinePainter::_drawStrokes(QPainter &p, const PaintFrame &f) {
  const KLineController &c = *_controller;
  const std::vector<BiPoint> &points = c.biPoints();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  if (points.size() < 2 || pl.pointBar.size() != points.size()) return;
  _lines.clear();
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const int a = pl.pointBar[k], b = pl.pointBar[k + 1];
    if (a < 0 || b < 0) continue;
    if ((a < f.start && b < f.start) || (a >= f.end && b >= f.end)) continue;
    _lines.emplace_back(QPointF(f.x(a), f.y(points[k].price)),
                        QPointF(f.x(b), f.y(points[k + 1].price)));
  }
  chartdraw::Hairlines(p).drawLines(_lines.data(), int(_lines.size()), f.colors->mainLine, 3, 3);
}

void KLinePainter::_drawNeighbourStrokes(QPainter &p, const PaintFrame &f, bool higher) {
  const KLineController &c = *_controller;
  const std::vector<AlignedBiPoint> &list =
      higher ? c.alignedHigherLevelBi() : c.alignedLowerLevelBi();
  const auto byBar = [](const AlignedBiPoint &a, const AlignedBiPoint &b) {
    return a.barIndex < b.barIndex;
  };
  // Points in time order ascend by bar: bisect to the first pair on screen.
  const bool sorted = std::is_sorted(list.begin(), list.end(), byBar);
  std::size_t k = 0;
  if (sorted) {
    const auto first =
        std::lower_bound(list.begin(), list.end(), f.start,
                         [](const AlignedBiPoint &a, int i) { return a.barIndex < i; });
    k = first == list.begin() ? 0 : std::size_t(first - list.begin()) - 1;
  }
  _lines.clear();
  for (; k + 1 < list.size(); ++k) {
    const AlignedBiPoint &a = list[k], &b = list[k + 1];
    if (a.barIndex >= f.end && b.barIndex >= f.end) {
      if (sorted) break;
      continue;
    }
    if (a.barIndex < f.start && b.barIndex < f.start) continue;
    _lines.emplace_back(QPointF(f.x(a.barIndex), f.y(a.price)),
                        QPointF(f.x(b.barIndex), f.y(b.price)));
  }
  // 1.4 pixels wide in the design; one pixel wide, a thin line is drawn
  // pixel by pixel (a stroked outline costs tens of times more).
  chartdraw::Hairlines(p).drawLines(_lines.data(), int(_lines.size()),
                                    higher ? ChartColors::higherLevel : ChartColors::lowerLevel, 6,
                                    3);
}

void KLinePainter::_drawLowerPivotFrames(QPainter &p, const PaintFrame &f) {
  if (f.end <= f.start) return;
  const QColor color = QColor::fromRgba(ChartColors::lowerLevel);
  chartdraw::RectFiller fill(p);
  for (const AlignedZsRect &r : _controller->alignedLowerLevelZs()) {
    if (r.endIndex < f.start || r.startIndex >= f.end) continue;
    const double left = f.x(std::clamp(r.startIndex, f.start, f.end - 1)) - 4;
    const double right = f.x(std::clamp(r.endIndex, f.start, f.end - 1)) + 4;
    const double top = std::min(f.y(r.upper), f.y(r.lower));
    const double bottom = std::max(f.y(r.upper), f.y(r.lower));
    chartdraw::fillAxisDashes(fill, {left, top}, {right, top}, 5, 3, 1.2, color);
    chartdraw::fillAxisDashes(fill, {right, top}, {right, bottom}, 5, 3, 1.2, color);
    chartdraw::fillAxisDashes(fill, {right, bottom}, {left, bottom}, 5, 3, 1.2, color);
    chartdraw::fillAxisDashes(fill, {left, bottom}, {left, top}, 5, 3, 1.2, color);
  }
}

void KLinePainter::_drawAlertLines(QPainter &p, const PaintFrame &f) {
  const KLineChartLayout &l = f.layout;
  chartdraw::RectFiller fill(p);
  for (const PriceAlert &a : _controller->alerts()) {
    if (!a.enabled) continue;
    const double y = f.y(a.price);
    if (y < l.plotTop - 20 || y > l.plotBottom + 20) continue;
    QColor line = QColor::fromRgba(a.isUp() ? f.colors->alertUp : f.colors->alertDown);
    line.setAlpha(204);
    chartdraw::fillAxisDashes(fill, QPointF(0, y), QPointF(l.chartWidth, y), 6, 4, 1.5, line);
  }
}

void KLinePainter::_drawLabels(QPainter &p, LabelLayer layer) {
  const std::vector<Label> &labels = _labels[std::size_t(layer)];
  if (labels.empty()) return;
  chartdraw::RectFiller fill(p);
  for (const Label &l : labels) {
    if (l.rounded) {  // the signal and alert tags' rounded boxes
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(Qt::NoPen);
      for (const QRgb back : {l.underlay, l.fill}) {
        if (back == 0) continue;
        p.setBrush(QColor::fromRgba(back));
        p.drawRoundedRect(l.box, 3, 3);
      }
      if (l.outline != 0) {
        p.setPen(QPen(QColor::fromRgba(l.outline), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(l.box, 3, 3);
      }
      if (l.leader) {
        p.setPen(QPen(QColor::fromRgba(l.leaderColor), 1));
        p.drawLine(*l.leader);
      }
      p.setRenderHint(QPainter::Antialiasing, false);
    } else if (l.fill != 0 && qAlpha(l.underlay) == 255) {
      // A tint over an opaque box makes one colour, filled once.
      chartdraw::fillLabelBox(fill, l.box, chartdraw::sourceOver(l.underlay, qPremultiply(l.fill)));
    } else {
      for (const QRgb back : {l.underlay, l.fill})
        if (back != 0) chartdraw::fillLabelBox(fill, l.box, back);
    }
    _drawText(p, _texts.get(l.text, l.font), l.textAt, QColor::fromRgba(l.ink));
  }
}

}  // namespace pq
