/*
 * Lays out chart labels and draws them from small rendered images. get returns the layout for a
 * string and style, building it on first use; draw then searches that entry for an image in the
 * wanted colour and pixel ratio, renders one if there is none, and blits it. The images live
 * inside the entry, so clearing a style's entries drops them too.
 */
#include "chart/chart_text_cache.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace pq {
namespace {

// Each entry keeps a small image; prices change all day, so start over
// rather than grow without bound.
constexpr int kMaxEntriesPerFont = 512;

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

// The result refers into the hash. A later call for the same style may insert or clear, so use it
// before asking for another text.
const ChartTextCache::Entry &ChartTextCache::get(const QString &text, ChartFont font) {
  QHash<QString, Entry> &entries = _entries[std::size_t(font)];
  auto it = entries.find(text);
  if (it != entries.end()) return *it;
  // Clearing comes before the insert, so the entry returned below survives it.
  if (entries.size() >= kMaxEntriesPerFont) entries.clear();
  const QFont &f = _fonts[std::size_t(font)];
  Entry e;
  e.text.setText(text);
  e.text.setTextFormat(Qt::PlainText);
  e.text.setPerformanceHint(QStaticText::AggressiveCaching);
  e.text.prepare(QTransform(), f);
  const QFontMetricsF metrics(f);
  e.size = QSizeF(metrics.horizontalAdvance(text), metrics.height());
  e.font = font;
  return *entries.insert(text, std::move(e));
}

void ChartTextCache::draw(QPainter &painter, const Entry &entry, QPointF topLeft,
                          const QColor &color) {
  const QRgb rgba = color.rgba();
  const QPaintDevice *device = painter.device();
  const qreal ratio = device ? device->devicePixelRatioF() : 1;
  std::vector<Rendered> &rendered = entry.rendered;
  const Rendered *hit = nullptr;
  for (const Rendered &r : rendered)
    if (r.color == rgba && r.ratio == ratio) hit = &r;
  if (hit == nullptr) {
    // A margin of a pixel each side for glyphs reaching past their advance.
    const QSizeF logical = entry.size + QSizeF(2, 2);
    // toSize rounds to nearest, so the extra pixel keeps a fraction from being cut: 20.4 becomes
    // 20, then 21.
    QImage image((logical * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that it draws in logical units.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(_fonts[std::size_t(entry.font)]);
    p.setPen(color);
    p.drawStaticText(QPointF(1, 1), entry.text);
    p.end();
    // Dropping the oldest first holds the list at four images and leaves the pointer taken below
    // valid.
    if (rendered.size() >= 4) rendered.erase(rendered.begin());
    rendered.push_back({rgba, ratio, std::move(image)});
    hit = &rendered.back();
  }
  // Subtracting 1 undoes the margin: for x = 10.6 the image goes to 10 and the text starts at 11.
  painter.drawImage(QPointF(std::round(topLeft.x()) - 1, std::round(topLeft.y()) - 1), hit->image);
}

}  // namespace pq
