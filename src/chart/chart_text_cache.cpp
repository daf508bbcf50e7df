#include "chart/chart_text_cache.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace pq {
namespace {

constexpr int kMaxEntriesPerFont = 4096;

QFont makeFont(int pixelSize, QFont::Weight weight) {
  // The platform's default font; CJK glyphs in their simplified Chinese forms.
  QFont f = QGuiApplication::font();
  f.setFamilies({f.family(), QStringLiteral("Noto Sans CJK SC")});
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  return f;
}

}  // namespace

ChartTextCache::ChartTextCache() {
  _fonts[std::size_t(ChartFont::axis10)] = makeFont(10, QFont::Normal);
  _fonts[std::size_t(ChartFont::small9)] = makeFont(9, QFont::Normal);
  _fonts[std::size_t(ChartFont::small9Medium)] = makeFont(9, QFont::Medium);
  _fonts[std::size_t(ChartFont::small9Bold)] = makeFont(9, QFont::Bold);
  _fonts[std::size_t(ChartFont::label10Medium)] = makeFont(10, QFont::Medium);
  _fonts[std::size_t(ChartFont::label10Bold)] = makeFont(10, QFont::Bold);
  _fonts[std::size_t(ChartFont::tag11Medium)] = makeFont(11, QFont::Medium);
  _fonts[std::size_t(ChartFont::reason14Bold)] = makeFont(14, QFont::Bold);
}

const ChartTextCache::Entry &ChartTextCache::get(const QString &text, ChartFont font) {
  QHash<QString, Entry> &entries = _entries[std::size_t(font)];
  auto it = entries.find(text);
  if (it != entries.end()) return *it;
  // Prices change all day: start over rather than grow without bound.
  if (entries.size() >= kMaxEntriesPerFont) entries.clear();
  const QFont &f = _fonts[std::size_t(font)];
  Entry e;
  e.text.setText(text);
  e.text.setTextFormat(Qt::PlainText);
  e.text.setPerformanceHint(QStaticText::AggressiveCaching);
  e.text.prepare(QTransform(), f);
  const QFontMetricsF metrics(f);
  e.size = QSizeF(metrics.horizontalAdvance(text), metrics.height());
  return *entries.insert(text, std::move(e));
}

}  // namespace pq
