#include "chart/intraday_painter.h"

#include "chart/chart_colors.h"
#include "chart/chart_draw.h"
#include "chart/intraday_controller.h"
#include "chart/kline_painter.h"

#include <algorithm>
#include <cmath>

namespace pq {
IntradayPainter::IntradayPainter(const IntradayController &controller, bool isLight)
    : _controller(&controller), _isLight(isLight) {}

std::vector<IntradayPainter::TimeMark> IntradayPainter::timeMarks(
    const IntradaySessions &sessions) {
  std::vector<TimeMark> out;
  int before = 0;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const IntradaySession &s = sessions[i];
    const QString start = tradingMinuteText(s.start);
    if (i == 0)
      out.push_back({0, start, false});
    else
      out.push_back(
          {before, tradingMinuteText(sessions[i - 1].end) + QLatin1Char('/') + start, true});
    for (int m = s.start + 60; m < s.end; m += 60)
      out.push_back({before + m - s.start, tradingMinuteText(m)});
    before += s.minutes();
  }
  if (!sessions.empty()) out.push_back({before, tradingMinuteText(sessions.back().end), false});
  return out;
}

void IntradayPainter::paint(QPainter &painter, QSizeF size) {
  const IntradayDay &day = _controller->day();
  const ChartColors &colors = ChartColors::of(_isLight);
  const IntradayLayout l = IntradayLayout::of(size, day);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(colors.background));
  const std::vector<TimeMark> marks = timeMarks(day.sessions);
  _drawGrid(painter, l, day, marks);
  if (day.empty()) {
    const auto &e = _texts.get(emptyText, ChartFont::tag11Medium);
    _texts.draw(painter, e,
                QPointF((l.plotLeft + l.plotRight - e.size.width()) / 2,
                        (l.priceTop + l.priceBottom - e.size.height()) / 2),
                QColor::fromRgba(colors.axisText));
    painter.restore();
    return;
  }
  painter.setClipRect(
      QRectF(QPointF(l.plotLeft, l.volumeTop), QPointF(l.plotRight, l.volumeBottom)));
  _drawVolume(painter, l, day);
  painter.setClipRect(
      QRectF(QPointF(l.plotLeft, l.priceTop - 1), QPointF(l.plotRight, l.priceBottom + 1)));
  _drawLines(painter, l, day);
  painter.setClipping(false);
  _drawAxes(painter, l, day, marks);
  painter.restore();
}

void IntradayPainter::_drawGrid(QPainter &p, const IntradayLayout &l, const IntradayDay &day,
                                const std::vector<TimeMark> &marks) {
  const ChartColors &c = ChartColors::of(_isLight);
  const QColor grid = QColor::fromRgba(c.grid);
  chartdraw::RectFiller fill(p);
  for (int i = 0; i <= l.intervals; ++i) {
    if (2 * i == l.intervals) continue;  // the centre line is drawn dashed
    const double y = l.gridY(i);
    chartdraw::fillAxisLine(fill, QPointF(l.plotLeft, y), QPointF(l.plotRight, y), 0.5, grid);
  }
  for (double y : {l.volumeTop, (l.volumeTop + l.volumeBottom) / 2, l.volumeBottom})
    chartdraw::fillAxisLine(fill, QPointF(l.plotLeft, y), QPointF(l.plotRight, y), 0.5, grid);
  // The minute lines of the marks; where the lunch break (or any pause) was
  // closed up, a full line.
  for (const TimeMark &m : marks) {
    const double x = l.edge(m.slot);
    const double thickness = m.sessionBoundary ? 1 : 0.5;
    for (const auto &[top, bottom] :
         {std::pair{l.priceTop, l.priceBottom}, std::pair{l.volumeTop, l.volumeBottom}})
      chartdraw::fillAxisLine(fill, QPointF(x, top), QPointF(x, bottom), thickness, grid);
  }
  // Without a minute there is no centre to mark (the note stands there).
  if (day.empty()) return;
  const QColor axis = QColor::fromRgba(c.axisText);
  const double centre = l.gridY(l.intervals / 2);
  chartdraw::fillAxisDashes(fill, QPointF(l.plotLeft, centre), QPointF(l.plotRight, centre), 4, 3,
                            1, axis);
}

void IntradayPainter::_drawVolume(QPainter &p, const IntradayLayout &l, const IntradayDay &day) {
  const ChartColors &c = ChartColors::of(_isLight);
  const QColor rise = lowerPaneBarColor(ChartColors::rise, c.background);
  const QColor fall = lowerPaneBarColor(ChartColors::fall, c.background);
  const double w = std::max(1.0, std::floor(l.time.slot * 0.6));
  const double base = l.volumeBottom;
  chartdraw::RectFiller fill(p);
  double before = day.centre();
  for (int k = day.firstSlot; k <= day.lastSlot; ++k) {
    const auto i = std::size_t(k);
    const double price = day.price[i];
    const bool up = price >= before;
    before = price;
    if (!(day.volume[i] > 0)) continue;
    const double x = l.time.x(k);
    const int left = int(std::lround(x - w / 2));
    const int top = int(std::lround(l.volume.y(day.volume[i])));
    fill.fill(QRect(left, top, int(w), std::max(1, int(std::lround(base)) - top)),
              up ? rise : fall);
  }
}

void IntradayPainter::_drawLines(QPainter &p, const IntradayLayout &l, const IntradayDay &day) {
  const ChartColors &c = ChartColors::of(_isLight);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const auto &[values, rgb] :
       {std::pair{&day.average, c.yellow}, std::pair{&day.price, c.mainLine}}) {
    _points.clear();
    for (int k = day.firstSlot; k <= day.lastSlot; ++k)
      if (const double v = (*values)[std::size_t(k)]; std::isfinite(v))
        _points.emplace_back(l.time.x(k), l.price.y(v));
    if (_points.size() == 1) _points.push_back(_points.front() + QPointF(0.01, 0));
    if (_points.size() < 2) continue;
    p.setPen(QPen(QColor::fromRgba(rgb), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawPolyline(_points.data(), int(_points.size()));
  }
  _points.clear();
  p.setRenderHint(QPainter::Antialiasing, false);
}

void IntradayPainter::_drawAxes(QPainter &p, const IntradayLayout &l, const IntradayDay &day,
                                const std::vector<TimeMark> &marks) {
  const ChartColors &c = ChartColors::of(_isLight);
  const QColor grid = QColor::fromRgba(c.grid);
  const QColor axis = QColor::fromRgba(c.axisText);
  {
    chartdraw::RectFiller fill(p);
    for (double x : {l.plotLeft, l.plotRight})
      chartdraw::fillAxisLine(fill, QPointF(x, l.priceTop), QPointF(x, l.volumeBottom), 0.5, grid);
  }
  // Above the centre in the rise colour, below it in the fall colour.
  const int middle = l.intervals / 2;
  const double centre = day.centre();
  for (int i = 0; i <= l.intervals; ++i) {
    const QColor ink = !day.hasPercent() || i == middle ? axis
                       : i < middle                     ? QColor::fromRgba(c.riseText)
                                                        : QColor::fromRgba(c.fallText);
    const double price = l.gridPrice(i);
    const double y = l.gridY(i);
    const auto &left = _texts.get(QString::number(price, 'f', 2), ChartFont::axis10);
    _texts.draw(p, left, QPointF(l.plotLeft - 3 - left.size.width(), y - left.size.height() / 2),
                ink);
    if (!day.hasPercent()) continue;
    const auto &right = _texts.get(percentChangeText(price, centre), ChartFont::axis10);
    _texts.draw(p, right, QPointF(l.plotRight + 4, y - right.size.height() / 2), ink);
  }
  const auto &volume = _texts.get(KLinePainter::fmtVol(day.maxVolume), ChartFont::small9);
  _texts.draw(p, volume, QPointF(l.plotLeft - 3 - volume.size.width(), l.volumeTop + 1), axis);

  // Centred on their minute line, kept whole within the canvas; one that
  // would run into the one before it is left out, but never the day's end.
  constexpr double kGap = 6;
  std::vector<std::pair<double, const ChartTextCache::Entry *>> placed;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const auto &e = _texts.get(marks[i].text, ChartFont::small9);
    const double w = e.size.width();
    const double left = std::clamp(l.edge(marks[i].slot) - w / 2, 0.0, std::max(0.0, l.width - w));
    const bool last = i + 1 == marks.size();
    while (last && !placed.empty() &&
           placed.back().first + placed.back().second->size.width() + kGap > left)
      placed.pop_back();
    if (!placed.empty() && placed.back().first + placed.back().second->size.width() + kGap > left)
      continue;
    placed.emplace_back(left, &e);
  }
  for (const auto &[left, e] : placed) _texts.draw(p, *e, QPointF(left, l.timeAxisTop() + 4), axis);
}

}  // namespace pq
