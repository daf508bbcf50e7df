#pragma once

// The classic rules every computed level keeps, checked on the records the
// client receives (merged ranges, points, strokes, pivots), independently of
// how the engine finds them. Shared by the engine's property tests and the
// stand-in's run over its whole universe.

#include "server/chan/chan_level.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace pqtest {

namespace chan_invariants_detail {

// Consecutive raw bars of one merged bar: neighbouring merged bars never
// share both high and low, so equal merged ranges in a row are one group.
struct Group {
  std::size_t first = 0, last = 0;
  double high = 0, low = 0;
};

inline std::vector<Group> groupsOf(const std::vector<pq::ChanBar> &bars) {
  std::vector<Group> out;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (!out.empty() && out.back().high == bars[i].high && out.back().low == bars[i].low) {
      out.back().last = i;
    } else {
      out.push_back({i, i, bars[i].high, bars[i].low});
    }
  }
  return out;
}

inline bool finite(const pq::OptDouble &v) {
  return !v || std::isfinite(*v);
}

class Checker {
 public:
  explicit Checker(const pqs::ChanLevelResult &level) : _level(level) {}

  std::vector<std::string> run() {
    const std::vector<pq::ChanBar> &bars = _level.bars;
    if (bars.empty()) {
      if (!_level.fractals.empty() || !_level.zhongshu.empty()) fail("structures without bars");
      return std::move(_faults);
    }
    checkBars();
    _groups = groupsOf(bars);
    _groupOf.assign(bars.size(), 0);
    for (std::size_t g = 0; g < _groups.size(); ++g)
      for (std::size_t i = _groups[g].first; i <= _groups[g].last; ++i) _groupOf[i] = g;
    checkGroups();
    std::vector<std::size_t> points;  // bar position of each fractal
    for (std::size_t k = 0; k < _level.fractals.size(); ++k) {
      const std::ptrdiff_t at = position(_level.fractals[k], "fractal " + std::to_string(k));
      if (at < 0) return std::move(_faults);
      points.push_back(std::size_t(at));
    }
    checkPoints(points);
    checkStrokes(points);
    checkPivots();
    checkRest();
    return std::move(_faults);
  }

 private:
  void fail(const std::string &what) {
    if (_faults.size() < 8) _faults.push_back(what);
  }
  std::string at(std::size_t bar) const {
    return " at " + std::string(_level.bars[bar].ohlcv.time.view());
  }

  void checkBars() {
    const std::vector<pq::ChanBar> &bars = _level.bars;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      const pq::ChanBar &b = bars[i];
      const pq::MarketOhlcvPayload &o = b.ohlcv;
      const bool ok = std::isfinite(b.high) && std::isfinite(b.low) && std::isfinite(o.open) &&
                      std::isfinite(o.high) && std::isfinite(o.low) && std::isfinite(o.close) &&
                      std::isfinite(o.volume) && finite(o.dif) && finite(o.dea) && finite(o.macd);
      if (!ok) fail("a value that is not a number" + at(i));
      if (i > 0 && b.index != bars[i - 1].index + 1) fail("bar indices not consecutive" + at(i));
      if (i > 0 && !(bars[i - 1].ohlcv.time < o.time)) fail("bar times not increasing" + at(i));
    }
  }

  void checkGroups() {
    const std::vector<pq::ChanBar> &bars = _level.bars;
    for (std::size_t g = 0; g < _groups.size(); ++g) {
      const Group &m = _groups[g];
      double minHigh = bars[m.first].ohlcv.high, maxHigh = minHigh;
      double minLow = bars[m.first].ohlcv.low, maxLow = minLow;
      for (std::size_t i = m.first; i <= m.last; ++i) {
        minHigh = std::min(minHigh, bars[i].ohlcv.high);
        maxHigh = std::max(maxHigh, bars[i].ohlcv.high);
        minLow = std::min(minLow, bars[i].ohlcv.low);
        maxLow = std::max(maxLow, bars[i].ohlcv.low);
      }
      if (m.high < minHigh || m.high > maxHigh || m.low < minLow || m.low > maxLow)
        fail("merged range outside its raw bars" + at(m.first));
      if (m.high < m.low) fail("merged high below its low" + at(m.first));
      // Only a group that began as one price may be one price.
      if (m.high == m.low && bars[m.first].ohlcv.high != bars[m.first].ohlcv.low)
        fail("merged bar collapsed to one price" + at(m.first));
      if (g > 0) {
        const Group &p = _groups[g - 1];
        const bool up = m.high > p.high && m.low > p.low;
        const bool down = m.high < p.high && m.low < p.low;
        if (!up && !down) fail("neighbouring merged bars contain each other" + at(m.first));
      }
    }
  }

  // Where a record's bar sits in the list; -1 (and a fault) when it does not.
  std::ptrdiff_t position(const pq::ChanFractal &f, const std::string &what) {
    const std::vector<pq::ChanBar> &bars = _level.bars;
    const std::int64_t pos = f.middleBar.index - bars.front().index;
    if (pos < 0 || pos >= std::int64_t(bars.size())) {
      fail(what + " outside the bar list");
      return -1;
    }
    if (!(bars[std::size_t(pos)] == f.middleBar)) {
      fail(what + " is not the bar at its index");
      return -1;
    }
    return std::ptrdiff_t(pos);
  }

  void checkPoints(const std::vector<std::size_t> &points) {
    const std::vector<pq::ChanFractal> &fs = _level.fractals;
    for (std::size_t k = 0; k < fs.size(); ++k) {
      const pq::ChanFractal &f = fs[k];
      const std::size_t bar = points[k];
      const Group &m = _groups[_groupOf[bar]];
      const double price = f.price();
      if (!std::isfinite(price) || !finite(f.effectivePrice)) fail("point price not a number");
      if (price != (f.isTop() ? m.high : m.low)) fail("point not at its merged extreme" + at(bar));
      // The raw bar holding the extreme, the last of equal ones.
      for (std::size_t i = m.first; i <= m.last; ++i) {
        const double raw = f.isTop() ? _level.bars[i].ohlcv.high : _level.bars[i].ohlcv.low;
        if (raw == price && i > bar) fail("an equal later bar does not carry the point" + at(bar));
      }
      const double own = f.isTop() ? f.middleBar.ohlcv.high : f.middleBar.ohlcv.low;
      if (own != price) fail("point's bar does not hold its price" + at(bar));
      if (f.upward == f.isTop()) fail("a top marked upward or a bottom not" + at(bar));
      if (k > 0 && fs[k - 1].isTop() == f.isTop()) fail("points do not alternate" + at(bar));
    }
  }

  void checkStrokes(const std::vector<std::size_t> &points) {
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      const std::size_t gs = _groupOf[points[k]], ge = _groupOf[points[k + 1]];
      const bool up = !_level.fractals[k].isTop();
      const std::string where = at(points[k]);
      if (ge < gs + pqs::kMinStrokeSpan) fail("stroke shorter than 4 merged bars" + where);
      if (ge <= gs) continue;
      const Group &s = _groups[gs], &e = _groups[ge];
      // The start is beyond every later bar of the stroke (an equal later
      // one would carry it); the end at least as far as every earlier one.
      for (std::size_t g = gs + 1; g <= ge; ++g) {
        if (up ? _groups[g].low <= s.low : _groups[g].high >= s.high) {
          fail("stroke start is not its extreme" + where);
          break;
        }
      }
      for (std::size_t g = gs; g < ge; ++g) {
        if (up ? _groups[g].high > e.high : _groups[g].low < e.low) {
          fail("stroke end is not its extreme" + where);
          break;
        }
      }
      const Group &top = up ? e : s, &bottom = up ? s : e;
      if (!(top.high > bottom.high && bottom.low < top.low))
        fail("top not clearly above bottom" + where);
    }
  }

  void checkPivots() {
    const std::vector<pq::ChanFractal> &fs = _level.fractals;
    for (std::size_t z = 0; z < _level.zhongshu.size(); ++z) {
      const pq::ChanZhongShu &p = _level.zhongshu[z];
      const std::string what = "pivot " + std::to_string(z);
      if (p.members.size() < 4) {
        fail(what + " has fewer than four members");
        continue;
      }
      const auto first = std::find(fs.begin(), fs.end(), p.members.front());
      if (first == fs.end() || std::size_t(fs.end() - first) < p.members.size() ||
          !std::equal(p.members.begin(), p.members.end(), first)) {
        fail(what + "'s members are not consecutive points");
        continue;
      }
      for (const pq::ChanFractal &m : p.members) position(m, what + " member");
      double upper = std::max(p.members[0].price(), p.members[1].price());
      double lower = std::min(p.members[0].price(), p.members[1].price());
      for (std::size_t k = 1; k < 3; ++k) {
        upper = std::min(upper, std::max(p.members[k].price(), p.members[k + 1].price()));
        lower = std::max(lower, std::min(p.members[k].price(), p.members[k + 1].price()));
      }
      if (!p.effectiveUpper || !p.effectiveLower || *p.effectiveUpper != upper ||
          *p.effectiveLower != lower || !(upper > lower))
        fail(what + "'s range is not the overlap of its first three strokes");
      for (const std::optional<pq::ChanFractal> &edge : {p.bd, p.ce}) {
        if (!edge ||
            std::find(p.members.begin(), p.members.begin() + 4, *edge) == p.members.begin() + 4)
          fail(what + "'s edge point is not one of B, C, D, E");
      }
    }
  }

  void checkRest() {
    const std::vector<pq::ChanBar> &bars = _level.bars;
    // Bar times as "YYYY-MM-DDTHH:MM:SS" texts: comparing them as local
    // date-times would look the time zone up for every bar.
    QSet<QString> times;
    for (const pq::ChanBar &b : bars) {
      QString t = b.ohlcv.time.toQString();
      if (t.size() == 10) t += QStringLiteral("T00:00:00");
      times.insert(t.replace(QLatin1Char(' '), QLatin1Char('T')));
    }
    for (const pqs::LevelOpportunity &o : _level.opportunities) {
      const pq::ChanSignalOpportunity &r = o.record;
      if (!r.triggerTime ||
          !times.contains(r.triggerTime->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))))
        fail("signal " + r.id.toStdString() + " outside the bar list");
      if (!std::isfinite(r.triggerPrice) || !std::isfinite(r.invalidationPrice))
        fail("signal price not a number");
    }
    for (const pqs::BoundaryGap &g : _level.gaps) {
      if (g.bar <= 0 || g.bar >= int(bars.size())) fail("gap outside the bar list");
      if (!std::isfinite(g.top) || !std::isfinite(g.bottom)) fail("gap edge not a number");
    }
    for (const boost::json::value &v : _level.wght.at("Nums").as_array()) {
      const double price = v.as_object().at("Price").as_double();
      if (!std::isfinite(price) || price <= 0) fail("grid line not a price");
    }
  }

  const pqs::ChanLevelResult &_level;
  std::vector<Group> _groups;
  std::vector<std::size_t> _groupOf;
  std::vector<std::string> _faults;
};

}  // namespace chan_invariants_detail

// The rules a level breaks, one text each (at most a few); empty when it
// keeps them all: merged ranges within their raw bars and never collapsed
// to one price; points alternating, at their merged extremes, carried by the
// later of equal bars; strokes of at least 4 merged bars whose ends are
// their extremes, the top's bar clearly above the bottom's; pivots of consecutive
// points whose range is the overlap of their first three strokes; nothing
// outside the bar list; no value that is not a number.
inline std::vector<std::string> chanViolations(const pqs::ChanLevelResult &level) {
  return chan_invariants_detail::Checker(level).run();
}

}  // namespace pqtest
