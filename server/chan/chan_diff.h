#pragma once

#include "wire/models/kline_chan.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace pqs {

// How to bring a client that holds `before` to `after` for one list.
struct TailChange {
  enum class Kind { unchanged, tail, full };
  Kind kind = Kind::unchanged;
  std::size_t from = 0;  // for `tail`: send `after` from this position on
};

// Bars merge by index at the client: a tail from the first changed bar works
// unless the list shrank or starts at another index.
TailChange barChange(const std::vector<pq::ChanBar> &before, const std::vector<pq::ChanBar> &after);

// Fractals merge at the first stored fractal with the tail's first time, or
// append after the last one; the tail therefore starts at a fractal whose
// time the client already holds at that position (one earlier when the first
// changed fractal's time moved), and withdrawn points are covered the same way.
TailChange fractalChange(const std::vector<pq::ChanFractal> &before,
                         const std::vector<pq::ChanFractal> &after);

// Pivots merge at the stored pivot with the same first and last member times
// and never append without one, except into an empty list.
TailChange zhongShuChange(const std::vector<pq::ChanZhongShu> &before,
                          const std::vector<pq::ChanZhongShu> &after);

}  // namespace pqs
