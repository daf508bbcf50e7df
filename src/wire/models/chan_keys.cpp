/*
 * Builds text keys by appending parts to the caller's string, without clearing it, so a pivot key
 * can embed fractal keys. Prices and volumes become integers first, which keeps floating-point
 * formatting out of the text. Part order, separators and scaling all shape the key, so changing
 * one breaks matches with keys built the old way.
 */
#include "wire/models/chan_keys.h"

#include <cmath>
#include <cstdint>

namespace pq {
namespace {

// Values beyond the integer range (never real prices) saturate instead of
// overflowing.
std::int64_t roundHalfAway(double v) {
  // NaN would pass both range checks, so it is settled first. The bounds lie just inside the
  // 64-bit range, about 9.22e18.
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return 9200000000000000000LL;
  if (v <= -9.2e18) return -9200000000000000000LL;
  return std::llround(v);
}

void appendInt(std::string &out, std::int64_t v) {
  out += std::to_string(v);
}

void appendUtf8(std::string &out, const QString &s) {
  out += s.toStdString();
}

template <class T, void (*Append)(std::string &, const T &)>
std::string keyOf(const T &record) {
  std::string out;
  Append(out, record);
  return out;
}

}  // namespace

void appendBarKey(std::string &out, const ChanBar &b) {
  appendInt(out, b.index);
  out += '|';
  out += b.ohlcv.time.view();
  for (double v : {b.high, b.low, b.ohlcv.open, b.ohlcv.high, b.ohlcv.low, b.ohlcv.close}) {
    out += '|';
    // 12.34567 becomes 123456.7 and is written as 123457.
    appendInt(out, roundHalfAway(v * 10000));
  }
  out += '|';
  // Volume is rounded unscaled: 1500.4 gives 1500.
  appendInt(out, roundHalfAway(b.ohlcv.volume));
}

void appendFractalKey(std::string &out, const ChanFractal &f) {
  appendInt(out, f.fractalType);
  out += '|';
  appendInt(out, f.middleBar.index);
  out += '|';
  out += f.time().view();
  out += f.upward ? "|1|" : "|0|";
  appendUtf8(out, f.structureFlag);
  out += '|';
  appendUtf8(out, f.reasonCode);
  out += '|';
  appendUtf8(out, f.changeLog);
}

void appendPivotKey(std::string &out, const ChanZhongShu &z) {
  appendInt(out, static_cast<std::int64_t>(z.members.size()));
  out += '|';
  // Only the last member is written. Absent parts stay empty but keep their separators, so a pivot
  // with no members, bd or ce gives "0|||".
  if (!z.members.empty()) appendFractalKey(out, z.members.back());
  out += '|';
  if (z.bd) appendFractalKey(out, *z.bd);
  out += '|';
  if (z.ce) appendFractalKey(out, *z.ce);
}

std::string barKey(const ChanBar &bar) {
  return keyOf<ChanBar, appendBarKey>(bar);
}
std::string fractalKey(const ChanFractal &f) {
  return keyOf<ChanFractal, appendFractalKey>(f);
}
std::string pivotKey(const ChanZhongShu &z) {
  return keyOf<ChanZhongShu, appendPivotKey>(z);
}

}  // namespace pq
