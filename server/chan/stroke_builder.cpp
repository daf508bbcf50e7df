#include "server/chan/stroke_builder.h"

#include <algorithm>

namespace pqs {

namespace {

StrokePoint pointAt(const std::vector<ProcessedBar> &bars, int i, bool top) {
  const ProcessedBar &b = bars[i];
  return {top, i, top ? b.highBar : b.lowBar, top ? b.high : b.low, false};
}

// Highest high and lowest low from any bar on to the last one taken in:
// stacks of the bars that no later bar reaches (their highs falling, their
// lows rising), searched by position. Fractals come in order, so every run
// asked about ends at the fractal in hand, and the bars are taken in once.
class RecentExtremes {
 public:
  explicit RecentExtremes(const std::vector<ProcessedBar> &bars) : _bars(bars) {}

  // Takes in the bars before `end`.
  void advance(int end) {
    for (; _next < end; ++_next) {
      const ProcessedBar &b = _bars[_next];
      while (!_highs.empty() && _bars[_highs.back()].high <= b.high) _highs.pop_back();
      _highs.push_back(_next);
      while (!_lows.empty() && _bars[_lows.back()].low >= b.low) _lows.pop_back();
      _lows.push_back(_next);
    }
  }

  // Over the bars from `from` to the last taken in, which `from` must not pass.
  double maxHigh(int from) const {
    return _bars[*std::lower_bound(_highs.begin(), _highs.end(), from)].high;
  }
  double minLow(int from) const {
    return _bars[*std::lower_bound(_lows.begin(), _lows.end(), from)].low;
  }

 private:
  const std::vector<ProcessedBar> &_bars;
  int _next = 0;
  std::vector<int> _highs, _lows;
};

class Builder {
 public:
  Builder(const std::vector<ProcessedBar> &bars, int minSpan)
      : _bars(bars), _range(bars), _minSpan(minSpan) {}

  void add(const StrokePoint &f) {
    _range.advance(f.processed);
    for (int k = static_cast<int>(_points.size()) - 1; k >= 0; --k) {
      const StrokePoint &q = _points[k];
      if (q.top == f.top) {
        // Nothing comes before the first point, so a fractal of its kind that
        // is the extreme of everything since replaces it.
        if (k == 0 && extremeSince(f, q.processed)) {
          _points.assign(1, f);
          return;
        }
        continue;
      }
      // Once something since q's bar is beyond f, no earlier point can start
      // a stroke that f ends.
      if (!extremeSince(f, q.processed)) return;
      if (strokeHolds(q, f)) {
        _points.resize(k + 1);
        _points.push_back(f);
        return;
      }
    }
    if (_points.empty()) _points.push_back(f);
  }

  std::vector<StrokePoint> take() { return std::move(_points); }
  const std::vector<StrokePoint> &points() const { return _points; }

 private:
  // f is at or beyond every bar from `from` up to its own (an earlier equal
  // extreme yields to the later bar).
  bool extremeSince(const StrokePoint &f, int from) const {
    if (from >= f.processed) return true;
    return f.top ? _range.maxHigh(from) <= f.price : _range.minLow(from) >= f.price;
  }

  // A stroke from q to f, f already the extreme since q: far enough, q the
  // strict extreme of its own side (a later equal bar would carry the point)
  // and the top clearly above the bottom.
  bool strokeHolds(const StrokePoint &q, const StrokePoint &f) const {
    if (f.processed - q.processed < _minSpan) return false;
    const StrokePoint &top = f.top ? f : q, &bottom = f.top ? q : f;
    if (!clearlyAbove(top.processed, bottom.processed)) return false;
    // The span leaves bars between q and f; f's own bar was just compared.
    return f.top ? _range.minLow(q.processed + 1) > q.price
                 : _range.maxHigh(q.processed + 1) < q.price;
  }

  // The top's bar has the higher high and the bottom's the lower low.
  bool clearlyAbove(int top, int bottom) const {
    return _bars[top].high > _bars[bottom].high && _bars[bottom].low < _bars[top].low;
  }

  const std::vector<ProcessedBar> &_bars;
  RecentExtremes _range;
  int _minSpan;
  std::vector<StrokePoint> _points;
};

}  // namespace

std::vector<StrokePoint> findStrokePoints(const std::vector<ProcessedBar> &bars, int minSpan) {
  Builder builder(bars, minSpan);
  const int n = static_cast<int>(bars.size());
  for (int i = 1; i + 1 < n; ++i) {
    if (bars[i].high > bars[i - 1].high && bars[i].high > bars[i + 1].high) {
      builder.add(pointAt(bars, i, true));
    } else if (bars[i].low < bars[i - 1].low && bars[i].low < bars[i + 1].low) {
      builder.add(pointAt(bars, i, false));
    }
  }
  // The last bar has no right neighbour, so it can only be a provisional
  // extreme, of the kind its move from the bar before points to.
  if (!builder.points().empty() && n >= 2) {
    builder.add(pointAt(bars, n - 1, bars[n - 1].high > bars[n - 2].high));
  }
  std::vector<StrokePoint> points = builder.take();
  if (!points.empty()) points.back().provisional = true;
  return points;
}

}  // namespace pqs
