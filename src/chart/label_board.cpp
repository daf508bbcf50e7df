#include "chart/label_board.h"

namespace pq {
namespace {

bool interiorsIntersect(const QRectF &a, const QRectF &b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
}

bool within(const QRectF &r, const QRectF &area) {
  return r.left() >= area.left() && r.right() <= area.right() && r.top() >= area.top() &&
         r.bottom() <= area.bottom();
}

}  // namespace

void LabelBoard::reset(const QRectF &plot, const QRectF &priceAxis) {
  _areas[int(Area::plot)] = plot;
  _areas[int(Area::priceAxis)] = priceAxis;
  _placed.clear();
}

bool LabelBoard::isFree(const QRectF &r, Area area) const {
  if (!r.isValid() || !within(r, _areas[int(area)])) return false;
  for (const QRectF &p : _placed)
    if (interiorsIntersect(r, p.adjusted(-kGap, -kGap, kGap, kGap))) return false;
  return true;
}

std::optional<QRectF> LabelBoard::place(const QRectF &rect, Area area, int d, int steps,
                                        bool bothWays) {
  const double step = rect.height() + 4;
  const auto accept = [&](const QRectF &c) -> std::optional<QRectF> {
    if (!isFree(c, area)) return std::nullopt;
    _placed.push_back(c);
    return c;
  };
  for (int k = 0; k <= steps; ++k)
    if (auto r = accept(rect.translated(0, k * d * step))) return r;
  if (bothWays)
    for (int k = 1; k <= steps; ++k)
      if (auto r = accept(rect.translated(0, -k * d * step))) return r;
  return std::nullopt;
}

}  // namespace pq
