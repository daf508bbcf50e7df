/*
 * Compares two versions of a list up to their first difference and decides whether the client
 * needs nothing, a tail or the whole list. The three list kinds differ in what the client can
 * merge on, so each has its own rule for where a tail may start.
 */
#include "server/chan/chan_diff.h"

#include <cmath>

namespace pqs {

namespace {

template <class T>
std::size_t firstDifference(const std::vector<T> &a, const std::vector<T> &b) {
  std::size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return k;
}

QString pivotIdentity(const pq::ChanZhongShu &z) {
  if (z.members.empty()) return {};
  return z.members.front().time().toQString() + QLatin1Char('|') +
         z.members.back().time().toQString();
}

// Tail from position k, or one earlier when the item at k cannot anchor the
// merge; before the first item nothing anchors, so the whole list is sent.
TailChange tailOrFull(std::size_t k, bool anchorsAtK) {
  if (anchorsAtK) return {TailChange::Kind::tail, k};
  if (k > 0) return {TailChange::Kind::tail, k - 1};
  return {TailChange::Kind::full, 0};
}

}  // namespace

TailChange barChange(const std::vector<pq::ChanBar> &before,
                     const std::vector<pq::ChanBar> &after) {
  const std::size_t k = firstDifference(before, after);
  if (k == before.size() && k == after.size()) return {};
  // Past this test the new list is at least as long as the old one and differs from it, so k lies
  // inside it and the tail is never empty.
  if (after.empty() || after.size() < before.size() || before.empty() ||
      before.front().index != after.front().index) {
    return {TailChange::Kind::full, 0};
  }
  return {TailChange::Kind::tail, k};
}

TailChange fractalChange(const std::vector<pq::ChanFractal> &before,
                         const std::vector<pq::ChanFractal> &after) {
  const std::size_t k = firstDifference(before, after);
  if (k == before.size() && k == after.size()) return {};
  if (after.empty()) return {TailChange::Kind::full, 0};
  // With five fractals cut to three, k is 3 and the tail starts at 2, resending the last one kept.
  if (k == after.size()) return tailOrFull(k, false);          // points withdrawn at the end
  if (k == before.size()) return {TailChange::Kind::tail, k};  // appended after the last
  return tailOrFull(k, before[k].time() == after[k].time());
}

TailChange zhongShuChange(const std::vector<pq::ChanZhongShu> &before,
                          const std::vector<pq::ChanZhongShu> &after) {
  const std::size_t k = firstDifference(before, after);
  if (k == before.size() && k == after.size()) return {};
  if (after.empty()) return {TailChange::Kind::full, 0};
  if (before.empty()) return {TailChange::Kind::tail, 0};
  if (k == after.size()) return tailOrFull(k, false);
  // Growing from three pivots to four sends from 2: the unchanged third pivot is the anchor for
  // the new one.
  if (k == before.size()) return tailOrFull(k, false);
  // A pivot whose prices changed but whose end members kept their times can still anchor its own
  // replacement.
  return tailOrFull(k, pivotIdentity(before[k]) == pivotIdentity(after[k]));
}

}  // namespace pqs
