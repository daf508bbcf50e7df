// Futures data: query snapshots, live bars and structure batches merged into
// the same entries as stock data, under the "qh:" store code.

#include "data/store/chan_data_store.h"
#include "data/store/record_sanity.h"
#include "wire/models/kline_period.h"

#include "data/store/code_forms.h"
#include "wire/log.h"
#include "wire/models/json_read.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pq {

namespace bj = boost::json;

namespace {

// Applies to live appends: the 801st bar drops the oldest. One bar goes per append, so a longer
// query snapshot is not cut down to this size but stops growing.
constexpr std::size_t kMaxLiveFuturesBars = 800;

// Accepts any JSON number and drops its fraction: 2.9 gives 2, -0.5 gives 0. The value passes
// through a double, so integers above 2^53 may lose their last digits.
std::optional<std::int64_t> truncatedOrNull(const bj::object &obj, std::string_view key) {
  const bj::value *v = json::present(obj, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const double d = v->to_number<double>();
  // The bound lies just below 2^63, about 9.22e18; casting a double outside the 64-bit range is
  // undefined behaviour.
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(d));
}

// Unlike readRecords this does not count skipped elements and lets exceptions from fromJson reach
// the caller. The futures batch compares list sizes with the announced counts, which is how a
// skipped element can show.
template <class T>
std::vector<T> readObjectList(const bj::object &obj, std::string_view key) {
  std::vector<T> out;
  if (const bj::array *list = json::optArray(obj, key)) {
    for (const bj::value &v : *list) {
      if (v.is_object()) out.push_back(T::fromJson(v.get_object()));
    }
  }
  return out;
}

// A tail of `count` items merged into `stored` by identity; nullopt when the
// result cannot have exactly `count` items.
template <class T, class Identity>
std::optional<std::vector<T>> mergeCountedTail(const std::vector<T> &stored, std::vector<T> pushed,
                                               std::int64_t count, Identity identity) {
  // The count has the last word: 0 empties the list without looking at the tail, and a tail as
  // long as the count is the complete list and needs no overlap.
  if (count == 0) return std::vector<T>{};
  const auto n = static_cast<std::int64_t>(pushed.size());
  if (n == 0 || n > count) return std::nullopt;
  if (n == count) return pushed;
  // With 10 items stored and a count of 11, a tail of 3 must begin at the ninth stored item: 8
  // kept plus 3 make 11. A match elsewhere gives another total, and the size check at the end
  // refuses it.
  const auto first = identity(pushed.front());
  const auto match = std::find_if(stored.begin(), stored.end(),
                                  [&](const T &item) { return identity(item) == first; });
  if (match == stored.end()) return std::nullopt;
  std::vector<T> result(stored.begin(), match);
  result.insert(result.end(), std::make_move_iterator(pushed.begin()),
                std::make_move_iterator(pushed.end()));
  if (static_cast<std::int64_t>(result.size()) != count) return std::nullopt;
  return result;
}

// Chronological order of two chart times; parsed where possible so that
// texts written with and without milliseconds compare correctly.
bool isEarlier(const BarTime &a, const BarTime &b) {
  // Both texts have to parse; if either fails, the order of BarTime itself decides. Equal times
  // are not earlier.
  const auto ta = json::parseIsoDateTime(a.toQString());
  const auto tb = json::parseIsoDateTime(b.toQString());
  if (ta && tb) return *ta < *tb;
  return a < b;
}

}  // namespace

// Bars are taken from the snapshot in every case. Fractals, pivots, wght and the current signal
// are taken unless the level has an entry and a structure batch was accepted for the code, so a
// query does not overwrite batch data. The remaining fields are filled for a new entry only.
void ChanDataStore::replaceFuturesQuerySnapshot(const QString &code, const QString &level,
                                                const ChanData &snapshot) {
  const QString key = getChanDataKey(code, level, _activeCode);
  const auto existing = _entries.constFind(key);
  const bool hasEntry = existing != _entries.constEnd();
  // A copy, put back whole by the insert below. setBars gives it a vector of its own, so the bars
  // of the old entry are not written to.
  ChanDataEntry next = hasEntry ? *existing : ChanDataEntry{};
  next.setBars(snapshot.bars.vector());
  if (!(hasEntry && _futuresStructureRevisions.contains(normalizeCode(code)))) {
    next.fractals = std::vector<ChanFractal>(snapshot.fractals.vector());
    next.zhongshu = std::vector<ChanZhongShu>(snapshot.zhongshu.vector());
    next.wght = snapshot.wght;
    next.currentSignal = snapshot.currentSignal;
  }
  if (!hasEntry) {
    next.trendState = snapshot.trendState;
    next.centerPhase = snapshot.centerPhase;
    next.structureOpportunities = snapshot.structureOpportunities;
    next.currentStructureOpportunities = snapshot.currentStructureOpportunities;
    next.signalStrategies = snapshot.signalStrategies;
    next.defaultSignalStrategyId = snapshot.defaultSignalStrategyId;
    next.signalStrategyResults = snapshot.signalStrategyResults;
  }
  _entries.insert(key, std::move(next));
  _barRevisions[key] += 1;
  _revisions[key] += 1;
  _touchCode(code);
  _notifyListeners();
}

// Finds the bar by time, not by index. A known time is replaced in place, a newer one is appended,
// and a bar older than the last is ignored unless its time is already stored.
void ChanDataStore::upsertRawFuturesBar(const QString &code, const QString &level,
                                        const FuturesBar &bar) {
  const QString key = getChanDataKey(code, level, _activeCode);
  ChanDataEntry &entry = _entries[key];
  std::vector<ChanBar> &bars = *entry.bars;
  ChanBar fresh = bar.toChanBar();
  const auto same = std::find_if(bars.begin(), bars.end(), [&fresh](const ChanBar &b) {
    return b.ohlcv.time == fresh.ohlcv.time;
  });
  if (same != bars.end()) {
    // The stored index is kept, so the order that barsAscending stands for is not disturbed.
    fresh.index = same->index;
    *same = std::move(fresh);
  } else {
    // A late bar older than the newest one would run the series backwards.
    if (!bars.empty() && isEarlier(fresh.ohlcv.time, bars.back().ohlcv.time)) {
      logLine(QStringLiteral("[chanData] ") + key + QStringLiteral(" 忽略过期的实时K线: ") +
              fresh.ohlcv.time.toQString() + QStringLiteral(" 早于最新 ") +
              bars.back().ohlcv.time.toQString());
      // Leaves before the revisions and the notification, as no bar has changed.
      return;
    }
    // Continues from the last index, not from the size, because trimming the front makes them
    // differ: after 801 appends to an empty list the bars are 1..800 and the next index is 801.
    fresh.index = bars.empty() ? 0 : bars.back().index + 1;
    bars.push_back(std::move(fresh));
    if (bars.size() > kMaxLiveFuturesBars) bars.erase(bars.begin());
  }
  recomputeFuturesMacd(bars);
  _barRevisions[key] += 1;
  _revisions[key] += 1;
  // Comes after the last use of `bars`: eviction may erase from the hash that reference points
  // into.
  _touchCode(code);
  _notifyListeners();
}

// Every level is checked and staged before any entry is written, so a refusal at the last level
// leaves the first ones unchanged too. Refusals ask for a resync; a body that is no object, a code
// outside "qh:" and an outdated revision are ignored without one.
void ChanDataStore::handleFuturesChanBatch(const bj::value &rawBody,
                                           const std::optional<QString> &code) {
  const QString trimmed = code ? code->trimmed() : QString();
  const QString storeCode = normalizeCode(trimmed);
  bj::value decoded;
  const bj::value &body = ensureParsed(rawBody, decoded);
  if (!body.is_object() || !storeCode.startsWith(QLatin1String("qh:"))) return;
  const bj::object &batch = body.get_object();
  const auto reject = [this, &trimmed](const QString &reason) { _resync(trimmed, reason); };

  std::int64_t version = 1;
  if (json::present(batch, "ContractVersion") != nullptr) {
    const std::optional<std::int64_t> v = truncatedOrNull(batch, "ContractVersion");
    // A version that is present but no usable number becomes -1 and is refused below, while an
    // absent one counts as 1.
    version = v.value_or(-1);
  }
  if (version != 1 && version != 2) {
    return reject(QStringLiteral("unsupported futures structure contract"));
  }
  const std::optional<std::int64_t> revision = truncatedOrNull(batch, "StructureRevision");
  const bj::value *levels = batch.if_contains("Levels");
  if (!revision || *revision < 0 || levels == nullptr || !levels->is_array()) {
    return reject(QStringLiteral("invalid futures structure batch"));
  }
  const bj::value *fullValue = batch.if_contains("Full");
  // Only a JSON true makes the batch full; 1 or "true" leaves it incremental.
  const bool full = fullValue != nullptr && fullValue->is_bool() && fullValue->get_bool();
  // With 7 accepted last, 6 is ignored, 7 passes only as a full batch and 8 passes either way. A
  // full resend can therefore replace data at an unchanged revision.
  const auto last = _futuresStructureRevisions.constFind(storeCode);
  if (last != _futuresStructureRevisions.constEnd() &&
      (*revision < *last || (*revision == *last && !full))) {
    return;
  }

  std::vector<std::pair<QString, ChanDataEntry>> staged;
  std::set<std::int64_t> orders;
  for (const bj::value &lv : levels->get_array()) {
    if (!lv.is_object()) return reject(QStringLiteral("invalid futures structure level"));
    const bj::object &level = lv.get_object();
    const std::optional<std::int64_t> order = truncatedOrNull(level, "Order");
    if (!order || *order < 0 || *order > 3) {
      return reject(QStringLiteral("invalid futures structure order"));
    }
    if (!orders.insert(*order).second) {
      return reject(QStringLiteral("duplicate futures structure order"));
    }
    const std::optional<std::int64_t> fractalCount = truncatedOrNull(level, "FractalCount");
    const std::optional<std::int64_t> centerCount = truncatedOrNull(level, "CenterCount");
    if (!fractalCount || *fractalCount < 0 || !centerCount || *centerCount < 0) {
      return reject(QStringLiteral("invalid futures structure counts"));
    }
    std::vector<ChanFractal> fractals = readObjectList<ChanFractal>(level, "Fractals");
    std::vector<ChanZhongShu> centers = readObjectList<ChanZhongShu>(level, "Centers");
    // The batch is all or nothing: an absurd price refuses it, as a bad record does.
    if (dropInsaneFractals(fractals) + dropInsanePivots(centers) > 0) {
      return reject(QStringLiteral("futures structure batch has absurd prices: order=") +
                    QString::number(*order));
    }
    const QString key = storeCode + QLatin1Char('_') + QString::number(*order);
    // value() creates no entry for an unknown key. The copy still shares its bar vector with the
    // stored entry, so bars must not be edited here.
    ChanDataEntry entry = _entries.value(key);

    std::optional<std::vector<ChanFractal>> nextFractals;
    std::optional<std::vector<ChanZhongShu>> nextCenters;
    if (full) {
      // A mismatch leaves nextFractals unset, which refuses the whole batch below.
      if (static_cast<std::int64_t>(fractals.size()) == *fractalCount) {
        nextFractals = std::move(fractals);
      }
      if (static_cast<std::int64_t>(centers.size()) == *centerCount) {
        nextCenters = std::move(centers);
      }
    } else {
      nextFractals = mergeCountedTail(entry.fractals.vector(), std::move(fractals), *fractalCount,
                                      [](const ChanFractal &f) { return f.time(); });
      nextCenters = mergeCountedTail(entry.zhongshu.vector(), std::move(centers), *centerCount,
                                     zhongShuIdentity);
    }
    if (!nextFractals || !nextCenters) {
      return reject(QStringLiteral("futures structure batch has no valid overlap: order=") +
                    QString::number(*order));
    }
    entry.fractals = std::move(*nextFractals);
    entry.zhongshu = std::move(*nextCenters);
    // Wght and CurrentSignal are not merged: a level sent without them clears the earlier values,
    // in incremental batches as well.
    const bj::value *wght = json::present(level, "Wght");
    entry.wght = wght ? std::make_shared<const bj::value>(*wght) : nullptr;
    const bj::value *signal = json::present(level, "CurrentSignal");
    entry.currentSignal = signal != nullptr && signal->is_object()
                              ? std::optional(ChanStructureSignal::fromJson(signal->get_object()))
                              : std::nullopt;
    staged.emplace_back(key, std::move(entry));
  }
  // Duplicates were refused above, so the set's size is the number of distinct levels received.
  if (orders.size() < size_t(kChanLevelCount))
    return reject(QStringLiteral("incomplete futures structure batch"));

  for (auto &[key, entry] : staged) {
    _entries.insert(key, std::move(entry));
    // The bar revision stays as it is, because a batch carries structure and no bars.
    _revisions[key] += 1;
  }
  // From now on replaceFuturesQuerySnapshot leaves the structure fields of this code's existing
  // entries alone.
  _futuresStructureRevisions[storeCode] = *revision;
  _touchCode(trimmed);
  _notifyListeners();
}

}  // namespace pq
