#pragma once

#include "wire/models/kline_chan.h"

#include <string>

namespace pq {

// The keys by which a focus checkpoint names bars, fractals and pivots. The
// client writes them and the server compares them with its own data, so both
// sides use these functions. Parts are joined with "|"; prices are scaled by
// 10000 and rounded half away from zero.
void appendBarKey(std::string &out, const ChanBar &bar);
void appendFractalKey(std::string &out, const ChanFractal &fractal);
void appendPivotKey(std::string &out, const ChanZhongShu &pivot);

std::string barKey(const ChanBar &bar);
std::string fractalKey(const ChanFractal &fractal);
std::string pivotKey(const ChanZhongShu &pivot);

}  // namespace pq
