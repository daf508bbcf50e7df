#pragma once

#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QStaticText>
#include <QString>

#include <array>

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
// label on every paint is what makes charts slow.
class ChartTextCache {
 public:
  struct Entry {
    QStaticText text;
    QSizeF size;  // advance width and line height
  };

  ChartTextCache();

  const Entry &get(const QString &text, ChartFont font);
  const QFont &font(ChartFont font) const { return _fonts[std::size_t(font)]; }

 private:
  std::array<QFont, std::size_t(ChartFont::count)> _fonts;
  std::array<QHash<QString, Entry>, std::size_t(ChartFont::count)> _entries;
};

}  // namespace pq
