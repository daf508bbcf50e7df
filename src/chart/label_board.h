#pragma once

#include <QRectF>

#include <optional>
#include <vector>

namespace pq {

// The labels of one chart frame, placed one at a time in order of
// importance: each keeps clear of every label placed before it and stays
// whole inside its area (the price plot or the price axis). A label that
// finds no free place is left out, so no two labels ever overlap and none
// is cut by an edge.
class LabelBoard {
 public:
  enum class Area { plot, priceAxis };
  static constexpr double kGap = 2;  // kept free around every placed label

  void reset(const QRectF &plot, const QRectF &priceAxis);

  // `rect`, or the first free one of it moved vertically in steps of its
  // height + 4: `steps` steps in direction `d` (+1 down, -1 up), then as many
  // the other way when `bothWays`. The result is placed; none when every
  // candidate is taken or leaves the area.
  std::optional<QRectF> place(const QRectF &rect, Area area, int d = 1, int steps = 0,
                              bool bothWays = false);
  // Whether `rect` lies inside its area and clear of every placed label.
  bool isFree(const QRectF &rect, Area area) const;
  // Takes room without a label (what the frame keeps free for itself).
  void reserve(const QRectF &rect) { _placed.push_back(rect); }

  const std::vector<QRectF> &placed() const { return _placed; }
  const QRectF &area(Area area) const { return _areas[int(area)]; }

 private:
  QRectF _areas[2];
  std::vector<QRectF> _placed;
};

}  // namespace pq
