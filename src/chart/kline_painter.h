#pragma once

#include "chart/chart_colors.h"
#include "chart/chart_hit_target.h"
#include "chart/chart_text_cache.h"
#include "chart/kline_layout.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

namespace pq {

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
  void _drawDashedLine(QPainter &painter, QPointF from, QPointF to, const QPen &pen, double dash,
                       double gap = 3);
  void _drawRightPriceLabel(QPainter &painter, QRgb color, double price, double y, double rightX);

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
  // Price and indicator layers (kline_painter.cpp).
  void _drawGrid(QPainter &p, const PaintFrame &f);
  void _drawCandles(QPainter &p, const PaintFrame &f);
  void _drawMovingAverages(QPainter &p, const PaintFrame &f);
  void _drawVolume(QPainter &p, const PaintFrame &f);
  void _drawMacd(QPainter &p, const PaintFrame &f);
  void _drawAxes(QPainter &p, const PaintFrame &f);
  void _drawPolyline(QPainter &p, const QColor &color, double width);

  // Chan layers (kline_painter_chan.cpp).
  void _drawPivotBoxes(QPainter &p, PaintFrame &f);
  void _drawGapBands(QPainter &p, const PaintFrame &f);
  void _drawConfirmedGapMarkers(QPainter &p, const PaintFrame &f);
  void _drawGridPriceLines(QPainter &p, const PaintFrame &f);
  void _drawStrokes(QPainter &p, PaintFrame &f);
  void _drawNeighbourStrokes(QPainter &p, const PaintFrame &f, bool higher);
  void _drawLowerPivotFrames(QPainter &p, const PaintFrame &f);
  void _drawFractalMarkers(QPainter &p, PaintFrame &f);
  void _drawSignalMarkers(QPainter &p, PaintFrame &f);
  void _drawAlertLines(QPainter &p, const PaintFrame &f);

  // A laid-out text with its top-left at `topLeft`.
  void _drawText(QPainter &p, const ChartTextCache::Entry &e, ChartFont font, QPointF topLeft,
                 const QColor &color);

  KLineController *_controller;
  bool _isLight;
  ChartTextCache _texts;
  // Reused between paints so that painting allocates nothing once warm.
  std::vector<QLineF> _lines;
  std::vector<QPointF> _points;
  std::vector<QRectF> _rects;
  std::vector<QRectF> _rects2;
  std::vector<QRectF> _placed;
  std::vector<ChartHitTarget> _targets;
  std::vector<double> _alertPrices;
};

}  // namespace pq
