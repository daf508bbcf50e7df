#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QStaticText>
#include <QString>

#include <array>
#include <vector>

namespace pq {

// The text styles of the chart: every label uses one of these.
enum class ChartFont {
  axis10,        // 10, normal
  small9,        // 9, normal
  small9Medium,  // 9, weight 500
  small9Bold,    // 9, weight 700
  label10Medium,
  label10Bold,
  tag11Medium,
  reason14Bold,
  count
};

// Laid-out chart texts, kept per string and style: measuring and shaping a
// label on every paint is what makes charts slow. Each text is also kept
// rendered, per colour and pixel ratio, so that drawing it again is one blit.
class ChartTextCache {
 public:
  struct Rendered {
    QRgb color = 0;
    qreal ratio = 1;
    QImage image;
  };
  struct Entry {
    QStaticText text;
    QSizeF size;  // advance width and line height
    ChartFont font = ChartFont::axis10;
    mutable std::vector<Rendered> rendered;  // a cache of drawings, not state
  };

  ChartTextCache();

  const Entry &get(const QString &text, ChartFont font);
  const QFont &font(ChartFont font) const { return _fonts[std::size_t(font)]; }
  // Draws the text with its top-left at `topLeft` (rounded to whole pixels).
  void draw(QPainter &painter, const Entry &entry, QPointF topLeft, const QColor &color);

 private:
  std::array<QFont, std::size_t(ChartFont::count)> _fonts;
  std::array<QHash<QString, Entry>, std::size_t(ChartFont::count)> _entries;
};

}  // namespace pq
