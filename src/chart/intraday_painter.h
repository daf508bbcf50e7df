#pragma once

#include "chart/chart_text_cache.h"
#include "chart/intraday_layout.h"

#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace pq {

class IntradayController;

// Draws the static layers of the 分时 view from its controller: the grid,
// the dashed centre line at the previous close, the price and average
// lines, the volume bars coloured by each minute's move, and the axes —
// prices on the left and percentages on the right, in the rise colour above
// the centre and the fall colour below it. Reads the controller afresh on
// every paint and keeps nothing between paints but laid-out texts and a
// scratch buffer.
class IntradayPainter {
 public:
  IntradayPainter(const IntradayController &controller, bool isLight);

  bool isLight() const { return _isLight; }
  void paint(QPainter &painter, QSizeF size);

  // A mark of the time axis: each session's start ("11:30/13:00" where one
  // session ends and the next begins, the lunch break closed up), every hour
  // into a session, and the day's end.
  struct TimeMark {
    int slot = 0;  // the mark lies on this slot's left edge (slots: past the last minute)
    QString text;
    bool sessionBoundary = false;
  };
  static std::vector<TimeMark> timeMarks(const IntradaySessions &sessions);

  static inline const QString emptyText = QStringLiteral("暂无分时数据");

 private:
  void _drawGrid(QPainter &p, const IntradayLayout &l, const IntradayDay &day,
                 const std::vector<TimeMark> &marks);
  void _drawVolume(QPainter &p, const IntradayLayout &l, const IntradayDay &day);
  void _drawLines(QPainter &p, const IntradayLayout &l, const IntradayDay &day);
  void _drawAxes(QPainter &p, const IntradayLayout &l, const IntradayDay &day,
                 const std::vector<TimeMark> &marks);

  const IntradayController *_controller;
  bool _isLight;
  ChartTextCache _texts;
  std::vector<QPointF> _points;
};

}  // namespace pq
