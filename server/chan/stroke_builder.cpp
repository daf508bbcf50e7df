#include "server/chan/stroke_builder.h"

namespace pqs {

namespace {

StrokePoint pointAt(const std::vector<ProcessedBar> &bars, int i, bool top) {
  const ProcessedBar &b = bars[i];
  return {top, i, top ? b.highBar : b.lowBar, top ? b.high : b.low, false};
}

// Beyond in the point's own sense: higher for tops, lower for bottoms.
bool moreExtreme(const StrokePoint &a, const StrokePoint &b) {
  return a.top ? a.price > b.price : a.price < b.price;
}

class Builder {
 public:
  explicit Builder(int minSpan) : _minSpan(minSpan) {}

  void add(const StrokePoint &f) {
    if (_points.empty()) {
      _points.push_back(f);
      return;
    }
    StrokePoint &last = _points.back();
    if (f.top == last.top) {
      if (moreExtreme(f, last)) last = f;
      return;
    }
    const bool priceOk = f.top ? f.price > last.price : f.price < last.price;
    if (f.processed - last.processed >= _minSpan && priceOk) {
      _points.push_back(f);
      return;
    }
    // Too close to finish a stroke, yet beyond where the last stroke began:
    // that stroke never really happened.
    if (_points.size() >= 2 && moreExtreme(f, _points[_points.size() - 2])) {
      _points.pop_back();
      _points.back() = f;
    }
  }

  std::vector<StrokePoint> take() { return std::move(_points); }
  const std::vector<StrokePoint> &points() const { return _points; }

 private:
  int _minSpan;
  std::vector<StrokePoint> _points;
};

}  // namespace

std::vector<StrokePoint> findStrokePoints(const std::vector<ProcessedBar> &bars, int minSpan) {
  Builder builder(minSpan);
  const int n = static_cast<int>(bars.size());
  for (int i = 1; i + 1 < n; ++i) {
    if (bars[i].high > bars[i - 1].high && bars[i].high > bars[i + 1].high) {
      builder.add(pointAt(bars, i, true));
    } else if (bars[i].low < bars[i - 1].low && bars[i].low < bars[i + 1].low) {
      builder.add(pointAt(bars, i, false));
    }
  }
  // The last bar has no right neighbour, so it can only be a provisional
  // extreme: the unfinished stroke runs to it while it is the extreme since
  // the last point.
  if (!builder.points().empty() && n >= 2) {
    const StrokePoint last = builder.points().back();
    const int tail = n - 1;
    if (last.processed < tail) {
      bool sameKindBeyond = last.top ? bars[tail].high > last.price : bars[tail].low < last.price;
      if (sameKindBeyond) {
        builder.add(pointAt(bars, tail, last.top));
      } else {
        bool extreme = true;
        for (int i = last.processed + 1; i < tail && extreme; ++i) {
          extreme = last.top ? bars[i].low > bars[tail].low : bars[i].high < bars[tail].high;
        }
        if (extreme) builder.add(pointAt(bars, tail, !last.top));
      }
    }
  }
  std::vector<StrokePoint> points = builder.take();
  if (!points.empty()) points.back().provisional = true;
  return points;
}

}  // namespace pqs
