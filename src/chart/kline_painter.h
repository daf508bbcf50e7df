#pragma once

#include "chart/chart_colors.h"
#include "chart/chart_hit_target.h"
#include "chart/chart_text_cache.h"
#include "chart/kline_layout.h"
#include "chart/label_board.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace pq {
namespace chartdraw {
class Hairlines;
}

class KLineController;
struct PaintFrame;

// Draws one chart from its controller: candles, moving averages, the lower
// panel, axes and every Chan layer, in a fixed order. Reads the controller
// afresh on every paint and hands back the price panel's layout and the hit
// targets it drew. Keeps nothing between paints but laid-out texts and
// scratch buffers.
class KLinePainter {
 public:
  KLinePainter(KLineController &controller, bool isLight);

  KLineController &controller() const { return *_controller; }
  bool isLight() const { return _isLight; }
  // True when a painter for another controller or theme would draw differently.
  bool shouldRepaint(const KLinePainter &old) const {
    return old._controller != _controller || old._isLight != _isLight;
  }

  void paint(QPainter &painter, QSizeF size);

  // Dashes of `dash` pixels with gaps of `gap` from `from` towards `to`, the
  // last one cut at `to`; nothing for a segment of length 0.
  static void appendDashes(std::vector<QLineF> &out, QPointF from, QPointF to, double dash,
                           double gap = 3);

  // Slots narrower than this thin the stage letters and gap markers: each
  // keeps to its place or a step from it, or is left out.
  static constexpr double kDenseSlot = 6;
  // The top right of the price pane, where the chart's screen floats its
  // jump and help buttons: no label is placed under them.
  static QRectF floatingButtonsArea(double chartWidth) {
    return QRectF(chartWidth - 76, 6, 72, 34);
  }

  // 123456789 -> "1.2亿", 56789 -> "5.7万", 9999 -> "9999".
  static QString fmtVol(double volume);
  // Characters 5..15 of a long time text ("03-15 10:30"), 5..9 of a date.
  static QString shortTimeText(const QString &time);

  // Left edges of the time-axis labels of the bars start, start + every, ...
  // (`left(i)` where bar i's label would go, `width(i)` its width): a label
  // that would run into the one before it is left out, so a narrow chart
  // shows fewer labels instead of overwritten ones. Gives the bars labelled.
  static std::vector<int> timeLabelBars(int start, int end, int every,
                                        const std::function<double(int)> &left,
                                        const std::function<double(int)> &width);

  ChartTextCache &texts() { return _texts; }

 private:
  friend class KLinePainterTestPeer;

  // A label of the frame: its box as placed, its text and how it is drawn.
  struct Label {
    QRectF box;
    QString text;
    ChartFont font = ChartFont::small9;
    QPointF textAt;
    QRgb ink = 0;
    QRgb underlay = 0;  // filled first, so the box reads the same over candles
    QRgb fill = 0;      // then this tint (0: none)
    QRgb outline = 0;
    bool rounded = false;
    std::optional<QLineF> leader;  // from a signal's price to its box
    QRgb leaderColor = 0;
  };
  // The labels by the layer that draws them, in drawing order.
  enum class LabelLayer {
    pivotTags,
    gapBands,
    gapMarkers,
    gridTags,
    stages,
    fractals,
    signals,
    axisTicks,
    livePrice,
    alertTags,
    count
  };
  // Price and indicator layers (kline_painter.cpp).
  void _drawGrid(QPainter &p, const PaintFrame &f);
  void _drawCandles(QPainter &p, const PaintFrame &f);
  void _drawMovingAverages(QPainter &p, const PaintFrame &f);
  void _drawVolume(QPainter &p, const PaintFrame &f);
  void _drawMacd(QPainter &p, const PaintFrame &f);
  void _drawAxes(QPainter &p, const PaintFrame &f);
  void _drawPolyline(chartdraw::Hairlines &lines, QRgb color);

  // Chan layers (kline_painter_chan.cpp).
  void _drawPivotBoxes(QPainter &p, const PaintFrame &f);
  void _drawGapBands(QPainter &p, const PaintFrame &f);
  void _drawGridPriceLines(QPainter &p, const PaintFrame &f);
  void _drawStrokes(QPainter &p, const PaintFrame &f);
  void _drawNeighbourStrokes(QPainter &p, const PaintFrame &f, bool higher);
  void _drawLowerPivotFrames(QPainter &p, const PaintFrame &f);
  void _drawAlertLines(QPainter &p, const PaintFrame &f);

  // The labels, placed before anything is drawn in one pass by importance
  // (kline_painter_labels.cpp): the live price and alert tags, the value
  // legend, grid prices, opportunities, then fractal and stage labels and
  // pivot bounds newest first, then gap markers and labels and axis ticks.
  void _layoutLabels(const PaintFrame &f);
  void _placeLivePrice(const PaintFrame &f);
  void _placeAlertTags(const PaintFrame &f);
  void _placeLegends(const PaintFrame &f);
  void _placeGridTags(const PaintFrame &f);
  void _placeSignals(const PaintFrame &f);
  void _placeFractals(const PaintFrame &f);
  void _placeStages(const PaintFrame &f);
  void _placePivotTags(const PaintFrame &f);
  void _placeGapMarkers(const PaintFrame &f);
  void _placeGapBandLabels(const PaintFrame &f);
  void _placeAxisTicks(const PaintFrame &f);
  Label &_addLabel(LabelLayer layer, const QRectF &box, const QString &text, ChartFont font,
                   QRgb ink, QPointF padding);
  void _drawLabels(QPainter &p, LabelLayer layer);

  // A laid-out text with its top-left at `topLeft`.
  void _drawText(QPainter &p, const ChartTextCache::Entry &e, QPointF topLeft, const QColor &color);

  KLineController *_controller;
  bool _isLight;
  ChartTextCache _texts;
  // Reused between paints so that painting allocates nothing once warm.
  std::vector<QLineF> _lines;
  std::vector<QPointF> _points;
  std::vector<ChartHitTarget> _targets;
  std::vector<double> _alertYs;
  LabelBoard _board;
  std::array<std::vector<Label>, std::size_t(LabelLayer::count)> _labels;
};

}  // namespace pq
