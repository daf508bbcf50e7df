/*
 * Holds chart data in entries keyed by store code and level, and applies classic pushes to them. A
 * push is checked, decoded and read in full; then a whole list replaces the stored one, while a
 * tail is merged where it overlaps or continues it. A tail that does not fit leaves the stored
 * list alone and asks for a full resend through _resync. Handled pushes end by counting a revision
 * and telling the listeners. Entries and revision counters share their keys, so evicting or
 * clearing a code removes both by key prefix.
 */
#include "data/store/chan_data_store.h"

#include "data/store/code_forms.h"
#include "data/store/record_sanity.h"
#include "wire/json_error.h"
#include "wire/log.h"
#include "wire/models/json_read.h"
#include "wire/models/kline_period.h"

#include <algorithm>
#include <exception>

namespace pq {

namespace bj = boost::json;

namespace {

// The records of a list body, all read before anything changes; nullopt
// when the body is not a list. An element that cannot be read is skipped and
// counted: one bad record must not cost the others.
template <class T>
struct Records {
  std::vector<T> list;
  // Elements that were no objects or whose fromJson threw. For fractals and pivots the handler
  // adds the ones dropped as insane.
  int unreadable = 0;
};

// An empty array gives an empty list, not nullopt. The difference matters to a whole-list push:
// the first clears the stored list, the second leaves it as it is.
template <class T>
std::optional<Records<T>> readRecords(const bj::value &body) {
  if (!body.is_array()) return std::nullopt;
  const bj::array &list = body.get_array();
  Records<T> out;
  out.list.reserve(list.size());
  for (const bj::value &v : list) {
    if (!v.is_object()) {
      ++out.unreadable;
      continue;
    }
    try {
      out.list.push_back(T::fromJson(v.get_object()));
    } catch (const std::exception &) {
      ++out.unreadable;
    }
  }
  return out;
}

// The size test comes first, so "" is refused before level[0] is read, and "01" or "-1" cannot
// pass as a level.
bool isChanLevel(const QString &level) {
  return level.size() == 1 && level[0] >= QLatin1Char('0') &&
         level[0] < QLatin1Char('0' + kChanLevelCount);
}

// Takes the text before the first '_', so "abc_1" gives "abc". The fractal and pivot merges
// receive only a key and use this to name the code in their resync request.
QString codePartOfKey(const QString &key) {
  return key.section(QLatin1Char('_'), 0, 0);
}

}  // namespace

// Two pivots match when their first and last member times agree, whatever their other fields hold.
// A pivot whose last member changes therefore gets a new identity and no longer matches its stored
// form.
QString zhongShuIdentity(const ChanZhongShu &pivot) {
  if (pivot.members.empty()) return QString();
  return pivot.members.front().time().toQString() + QLatin1Char('|') +
         pivot.members.back().time().toQString();
}

ChanDataStore::ChanDataStore() = default;

ChanDataStore::~ChanDataStore() = default;

// --- listeners ---

ListenerRemover ChanDataStore::addListener(Listener listener) {
  return _listeners.add(std::move(listener));
}

void ChanDataStore::_notifyListeners() {
  _listeners.notifyContained([](const char *what) {
    logLine(QStringLiteral("[chanData] listener error: ") + QString::fromUtf8(what));
  });
}

// Does nothing while no callback is set, and changes no data itself: a merge that refuses its
// input has to return after calling it. The callback runs synchronously while handlers hold
// references into _entries, so it must not add or remove entries.
void ChanDataStore::_resync(const QString &code, const QString &reason) const {
  if (onResyncNeeded) onResyncNeeded(code, reason);
}

// --- reading ---

std::optional<ChanData> ChanDataStore::getChanData(const QString &code,
                                                   const QString &level) const {
  // constFind inserts nothing, so asking for an unknown level leaves the store unchanged and gives
  // nullopt instead of empty data.
  const auto it = _entries.constFind(getChanDataKey(code, level, _activeCode));
  if (it == _entries.constEnd()) return std::nullopt;
  return it->toChanData();
}

// A counter starts again from 0 once its code has been evicted or cleared, so it does not grow
// steadily over the life of the store.
std::int64_t ChanDataStore::getRevision(const QString &code, const QString &level) const {
  return _revisions.value(getChanDataKey(code, level, _activeCode), 0);
}

std::int64_t ChanDataStore::getBarRevision(const QString &code, const QString &level) const {
  return _barRevisions.value(getChanDataKey(code, level, _activeCode), 0);
}

// Signals belong to a code, not to a level, and sit in an entry of their own. That entry may exist
// with signals unset, so nullopt can come from either return.
std::optional<QList<BuySignal>> ChanDataStore::getBuySignals(const QString &code) const {
  const auto it = _entries.constFind(getChanDataKey(code, QStringLiteral("signals"), _activeCode));
  if (it == _entries.constEnd()) return std::nullopt;
  return it->signals;
}

// The codes are in the form normalizeCode gives, in hash order and not in order of use.
QStringList ChanDataStore::trackedCodes() const {
  return _codeAccess.keys();
}

// --- classic pushes ---

bool ChanDataStore::_holds(const QString &storeCode) const {
  // An empty code is refused first, so it cannot match an empty _activeCode.
  return !storeCode.isEmpty() &&
         (_codeAccess.contains(storeCode) || storeCode == normalizeCode(_activeCode));
}

bool ChanDataStore::hasDataError(const QString &code, const QString &level) const {
  const auto it = _entries.constFind(getChanDataKey(code, level, _activeCode));
  return it != _entries.constEnd() && it->unreadableLists != 0;
}

// Keeps one bit for each damaged list and asks for a resync only when no bit was set before.
// Example: unreadable bars set 1 and ask; unreadable fractals then make it 3 without asking. A
// clean whole bar list leaves 2, a clean whole fractal list 0, and only after that can a new fault
// ask again.
void ChanDataStore::_noteUnreadable(ChanDataEntry &entry, const QString &key, unsigned list,
                                    int unreadable, bool fullList, const QString &resyncCode) {
  if (unreadable == 0) {
    // Only a whole list read without fault repairs what a bad one left.
    if (fullList) entry.unreadableLists &= ~list;
    return;
  }
  logLine(QStringLiteral("[chanData] ") + key + QStringLiteral(" 跳过无法读取的记录: ") +
          QString::number(unreadable));
  // One resync per fault: a server that keeps sending bad records must not
  // be asked again and again.
  const bool first = entry.unreadableLists == 0;
  // Set after `first` was taken; the other way round no fault would count as the first.
  entry.unreadableLists |= list;
  if (first) _resync(resyncCode, QStringLiteral("数据异常，需要全量同步: ") + key);
}

// The action and the code are checked before _entries is touched, so a dropped push creates no
// entry. A push that gets past these checks counts a revision and notifies, even if its merge was
// refused or its kind is unknown.
void ChanDataStore::handleChanPush(const QString &doAction, const bj::value &rawBody,
                                   const std::optional<QString> &code) {
  const QStringList parts = doAction.split(QLatin1Char('-'));
  // An action without '-' names no level and is ignored without a log line.
  if (parts.size() < 2) return;
  const QString &kind = parts[0];
  // Only the exact form names a level: "AllChanBars-1-2" is not level 1.
  if (parts.size() != 2 || !isChanLevel(parts[1])) {
    logLine(QStringLiteral("[chanData] 丢弃未知级别的推送: ") + doAction);
    return;
  }
  // Pushes for codes nobody looks at would be kept for ever.
  const QString storeCode = normalizeCode(code ? *code : _activeCode);
  if (!_holds(storeCode)) {
    logLine(QStringLiteral("[chanData] 丢弃未关注标的的推送: ") + doAction + QLatin1Char(' ') +
            (code ? *code : QString()));
    return;
  }
  // Built from the normalised code, because _removeCodeKeys looks for keys by that prefix.
  const QString key = storeCode + QLatin1Char('_') + parts[1];
  // The bar merge and the unreadable check report the code as the push wrote it, not in its store
  // form.
  const QString resyncCode = code ? *code : _activeCode;
  // `body` may refer to this value, so it has to stay in scope for as long as `body` is used.
  bj::value decoded;
  const bj::value &body = ensureParsed(rawBody, decoded);

  if (kind == QLatin1String("AllChanBars") || kind == QLatin1String("LastChangedKLine")) {
    std::optional<Records<ChanBar>> bars = readRecords<ChanBar>(body);
    // Creates the entry on the first push for this level, also when the body turns out not to be a
    // list.
    ChanDataEntry &entry = _entries[key];
    const bool full = kind == QLatin1String("AllChanBars");
    if (bars) {
      // A tail out of order fails the merge's index check and is resent whole.
      const BarCleanup cleanup = cleanBars(bars->list, full);
      if (cleanup.dropped > 0)
        logLine(QStringLiteral("[chanData] ") + key +
                QStringLiteral(" 丢弃无时间或价格无效的K线: ") + QString::number(cleanup.dropped));
      if (cleanup.reordered)
        logLine(QStringLiteral("[chanData] ") + key + QStringLiteral(" K线时间乱序，已按时间排序"));
      _noteUnreadable(entry, key, kUnreadableBars, bars->unreadable, full, resyncCode);
    }
    if (bars && full) {
      entry.setBars(std::move(bars->list));
      if (!entry.bars->empty()) {
        logLine(QStringLiteral("[chanData] ") + key + QStringLiteral(" AllChanBars: ") +
                QString::number(entry.bars->size()) + QStringLiteral(" bars, 首条 ") +
                entry.bars->front().ohlcv.time.toQString());
      }
    } else if (bars) {
      _mergeBarTail(entry, key, std::move(bars->list), resyncCode);
    }
    // Counts pushes, not proven changes: it also rises when the merge asked for a resync or the
    // body was no list.
    _barRevisions[key] += 1;
  } else if (kind == QLatin1String("FenXingPoints") ||
             kind == QLatin1String("FenXingPointsUpdate")) {
    std::optional<Records<ChanFractal>> fractals = readRecords<ChanFractal>(body);
    ChanDataEntry &entry = _entries[key];
    const bool full = kind == QLatin1String("FenXingPoints");
    if (fractals) {
      // Adding the dropped ones makes an absurd price set the error flag and ask for a resync,
      // just like a record that failed to parse.
      fractals->unreadable += dropInsaneFractals(fractals->list);
      _noteUnreadable(entry, key, kUnreadableFractals, fractals->unreadable, full, resyncCode);
    }
    if (fractals && full) {
      entry.fractals = std::move(fractals->list);
      logLine(QStringLiteral("[chanData] ") + key + QLatin1Char(' ') + kind + QStringLiteral(": ") +
              QString::number(entry.fractals.size()) + QStringLiteral(" fractals"));
    } else if (fractals) {
      _mergeFractalTail(entry, key, kind, std::move(fractals->list));
    }
  } else if (kind == QLatin1String("ZhongShu") || kind == QLatin1String("ZhongShuUpdate")) {
    std::optional<Records<ChanZhongShu>> pivots = readRecords<ChanZhongShu>(body);
    ChanDataEntry &entry = _entries[key];
    const bool full = kind == QLatin1String("ZhongShu");
    if (pivots) {
      pivots->unreadable += dropInsanePivots(pivots->list);
      _noteUnreadable(entry, key, kUnreadablePivots, pivots->unreadable, full, resyncCode);
    }
    if (pivots && full) {
      entry.zhongshu = std::move(pivots->list);
      logLine(QStringLiteral("[chanData] ") + key + QLatin1Char(' ') + kind + QStringLiteral(": ") +
              QString::number(entry.zhongshu.size()) + QStringLiteral(" centers"));
    } else if (pivots) {
      _mergePivotTail(entry, key, kind, std::move(pivots->list));
    }
  } else if (kind == QLatin1String("LastWGHT")) {
    // A copy of its own, since rawBody belongs to the caller and `decoded` ends with this call.
    _entries[key].wght = std::make_shared<const bj::value>(body);
  } else if (kind == QLatin1String("UpdateBuyALL")) {
    // Makes sure the pushed level has an entry. The signals go into the code's "signals" entry,
    // while the revision below is counted for the level.
    _entries[key];
    _applyBuySignals(body, code);
  } else {
    // After an unknown kind the level still exists, so getChanData returns empty data for it and
    // not nullopt.
    _entries[key];
  }
  _revisions[key] += 1;
  _notifyListeners();
}

void ChanDataStore::_mergeBarTail(ChanDataEntry &entry, const QString &key,
                                  std::vector<ChanBar> pushed, const QString &resyncCode) {
  if (pushed.empty()) return;
  // Taken now because `pushed` has been moved from by the time the closing log line is written.
  const std::size_t pushedCount = pushed.size();
  // Strict order inside the tail lets the append and cut branches below leave barsAscending as it
  // is: they put an increasing run after smaller indices.
  for (std::size_t i = 1; i < pushed.size(); ++i) {
    if (pushed[i].index <= pushed[i - 1].index) {
      _resync(resyncCode, QStringLiteral("increment index is not increasing: ") + key);
      return;
    }
  }
  std::vector<ChanBar> &stored = *entry.bars;
  const std::int64_t start = pushed.front().index;
  if (stored.empty()) {
    _resync(resyncCode, QStringLiteral("空缓存收到尾部增量，需要全量同步: ") + key);
    return;
  }
  // Both searches find the first stored bar at or after `start`. Bisection gives a valid answer
  // only on ascending indices, so a list flagged as unordered is scanned from the front.
  const auto cut =
      entry.barsAscending
          ? std::lower_bound(stored.begin(), stored.end(), start,
                             [](const ChanBar &b, std::int64_t i) { return b.index < i; })
          : std::find_if(stored.begin(), stored.end(),
                         [start](const ChanBar &b) { return b.index >= start; });
  if (cut == stored.end()) {
    const std::int64_t last = stored.back().index;
    // All stored indices are below `start` here, so the tail has to follow directly: after 14 only
    // 15 is accepted.
    if (start != last + 1) {
      _resync(resyncCode, QStringLiteral("增量K线不连续: ") + key + QStringLiteral(", 当前=") +
                              QString::number(last) + QStringLiteral(", 新起点=") +
                              QString::number(start));
      return;
    }
    stored.insert(stored.end(), std::make_move_iterator(pushed.begin()),
                  std::make_move_iterator(pushed.end()));
  } else if (cut != stored.begin()) {
    // The push decides everything from its first index on, so stored bars beyond its end go too:
    // 10..14 with a push of 12 alone leaves 10..12.
    stored.erase(cut, stored.end());
    stored.insert(stored.end(), std::make_move_iterator(pushed.begin()),
                  std::make_move_iterator(pushed.end()));
  } else if (pushed.size() < stored.size()) {
    // Appending bars older than the first stored one would leave the list
    // out of order; only a full resend can repair the gap before it.
    if (start < stored.front().index) {
      _resync(resyncCode, QStringLiteral("增量K线早于缓存起点: ") + key +
                              QStringLiteral(", 缓存起点=") +
                              QString::number(stored.front().index) + QStringLiteral(", 新起点=") +
                              QString::number(start));
      return;
    }
    // The tail starts exactly at the first stored index but is shorter than the list, so cutting
    // there would lose bars the push does not mention. Matching by index keeps them: 10..14 with a
    // push of 10, 11 replaces two bars and keeps 12..14.
    logLine(QStringLiteral("[chanData] ") + key +
            QStringLiteral(" LastChangedKLine: cutIdx=0 但新数据(") +
            QString::number(pushed.size()) + QStringLiteral(") < 现有(") +
            QString::number(stored.size()) + QStringLiteral("), 按索引合并"));
    for (ChanBar &bar : pushed) {
      const auto same = std::find_if(stored.begin(), stored.end(),
                                     [&bar](const ChanBar &b) { return b.index == bar.index; });
      if (same != stored.end()) {
        *same = std::move(bar);
      } else {
        stored.push_back(std::move(bar));
      }
    }
    // An unknown index was appended at the end: 10, 12, 13 with a push of 10, 11 becomes 10, 12,
    // 13, 11. The flag must then turn false, or the next merge would bisect an unordered list.
    entry.barsAscending = hasAscendingIndices(stored);
  } else {
    // The tail starts at or before the first stored bar and is at least as long as the list, so it
    // takes its place whole. The vector object stays the same.
    stored = std::move(pushed);
    entry.barsAscending = true;
  }
  logLine(QStringLiteral("[chanData] ") + key + QStringLiteral(" LastChangedKLine: +") +
          QString::number(pushedCount) + QStringLiteral(" bars (total ") +
          QString::number(stored.size()) + QLatin1Char(')'));
}

// Joins on the time of the first pushed fractal and replaces the stored ones from there on: times
// 1, 2, 3 with a push of 3, 4 give 1, 2, 3, 4. Without a match the tail is appended if it is newer
// than the last stored fractal or nothing is stored; otherwise the list stays and a resync is
// requested.
void ChanDataStore::_mergeFractalTail(ChanDataEntry &entry, const QString &key, const QString &kind,
                                      std::vector<ChanFractal> pushed) {
  if (pushed.empty()) return;
  const std::vector<ChanFractal> &stored = entry.fractals.vector();
  // Refers into `pushed`, so it must not be read after the elements have been moved out below.
  const BarTime &t = pushed.front().time();
  const auto match = std::find_if(stored.begin(), stored.end(),
                                  [&t](const ChanFractal &f) { return f.time() == t; });
  if (match == stored.end() && !stored.empty() && t <= stored.back().time()) {
    _resync(codePartOfKey(key), QStringLiteral("futures fractal increment has no overlap: ") + key);
    return;
  }
  // `match` is the end when nothing overlaps, so the whole stored list is kept. The result is
  // built apart because `stored` is a view of the list that is replaced afterwards.
  std::vector<ChanFractal> result(stored.begin(), match);
  result.insert(result.end(), std::make_move_iterator(pushed.begin()),
                std::make_move_iterator(pushed.end()));
  entry.fractals = std::move(result);
  logLine(QStringLiteral("[chanData] ") + key + QLatin1Char(' ') + kind + QStringLiteral(": ") +
          QString::number(entry.fractals.size()) + QStringLiteral(" fractals"));
}

// Works like the fractal merge but joins on zhongShuIdentity and is stricter: there is no
// appending of newer pivots, so a tail without a match is accepted only when nothing is stored.
void ChanDataStore::_mergePivotTail(ChanDataEntry &entry, const QString &key, const QString &kind,
                                    std::vector<ChanZhongShu> pushed) {
  if (pushed.empty()) return;
  const std::vector<ChanZhongShu> &stored = entry.zhongshu.vector();
  const QString id = zhongShuIdentity(pushed.front());
  const auto match = std::find_if(stored.begin(), stored.end(), [&id](const ChanZhongShu &z) {
    return zhongShuIdentity(z) == id;
  });
  if (match == stored.end() && !stored.empty()) {
    _resync(codePartOfKey(key), QStringLiteral("futures center increment has no overlap: ") + key);
    return;
  }
  std::vector<ChanZhongShu> result(stored.begin(), match);
  result.insert(result.end(), std::make_move_iterator(pushed.begin()),
                std::make_move_iterator(pushed.end()));
  entry.zhongshu = std::move(result);
  logLine(QStringLiteral("[chanData] ") + key + QLatin1Char(' ') + kind + QStringLiteral(": ") +
          QString::number(entry.zhongshu.size()) + QStringLiteral(" centers"));
}

// Takes a list of lines or one non-empty string, which is wrapped so that one loop serves both.
// Without lines the earlier signals stay. Lines that fromLine refuses are skipped; if all of them
// are, an empty list is stored and getBuySignals returns that list, not nullopt.
void ChanDataStore::_applyBuySignals(const bj::value &body, const std::optional<QString> &code) {
  bj::array lines;
  if (body.is_array()) {
    lines = body.get_array();
  } else if (body.is_string() && !body.get_string().empty()) {
    lines.push_back(body);
  }
  if (lines.empty()) return;
  QList<BuySignal> signalList;
  for (const bj::value &line : lines) {
    if (std::optional<BuySignal> s = BuySignal::fromLine(json::valueToText(line))) {
      signalList.append(std::move(*s));
    }
  }
  const QString key = getChanDataKey(code, QStringLiteral("signals"), _activeCode);
  _entries[key].signals = signalList;
  logLine(QStringLiteral("[chanData] ") + key + QStringLiteral(" 买卖信号: ") +
          QString::number(signalList.size()) + QStringLiteral(" 条"));
}

// --- codes, eviction, clearing ---

void ChanDataStore::setActiveInstrument(const QString &code) {
  // Set before _touchCode, which reads it to decide which code is exempt from eviction.
  _activeCode = code;
  _touchCode(code);
  logLine(QStringLiteral("[chanData] 设置当前查看标的: ") + code +
          QStringLiteral("（多标的缓冲区保留其他数据）"));
}

// Stamps the code with a rising counter, then evicts the lowest stamp until kMaxCodes are left,
// passing over the focused code. A ninth code thus pushes out the one stamped longest ago.
// handleChanPush does not call this, so classic pushes alone do not keep a code from eviction.
void ChanDataStore::_touchCode(const QString &code) {
  const QString storeCode = normalizeCode(code);
  if (storeCode.isEmpty()) return;
  _codeAccess[storeCode] = ++_accessCounter;
  const QString active = normalizeCode(_activeCode);
  while (_codeAccess.size() > kMaxCodes) {
    QString oldest;
    std::int64_t oldestStamp = 0;
    for (auto it = _codeAccess.constBegin(); it != _codeAccess.constEnd(); ++it) {
      if (it.key() == active) continue;
      // A null `oldest` means no candidate yet. No stored key can be mistaken for it, as empty
      // codes return at the top.
      if (oldest.isNull() || it.value() < oldestStamp) {
        oldest = it.key();
        oldestStamp = it.value();
      }
    }
    // No code but the focused one is left to evict; without this return the loop would not end.
    if (oldest.isNull()) return;
    _codeAccess.remove(oldest);
    _removeCodeKeys(oldest);
    // Otherwise a code that comes back would have its batches measured against a revision whose
    // data is gone.
    _futuresStructureRevisions.remove(oldest);
  }
}

void ChanDataStore::_removeCodeKeys(const QString &storeCode, bool *removedEntry) {
  // The '_' closes the code, so removing "ab" leaves "abc_0" alone.
  const QString prefix = storeCode + QLatin1Char('_');
  const auto byPrefix = [&prefix](const QString &key, const auto &) {
    return key.startsWith(prefix);
  };
  const auto removeFrom = [&byPrefix](auto &map) {
    qsizetype n = 0;
    for (auto it = map.begin(); it != map.end();) {
      if (byPrefix(it.key(), it.value())) {
        // erase already returns the next position; advancing as well would skip a key.
        it = map.erase(it);
        ++n;
      } else {
        ++it;
      }
    }
    return n;
  };
  const qsizetype entries = removeFrom(_entries);
  removeFrom(_revisions);
  removeFrom(_barRevisions);
  // Only entries count here: leftover revision counters alone do not report a removal.
  if (removedEntry != nullptr) *removedEntry = entries > 0;
}

// Keeps the access record, so the code stays tracked and later pushes for it are still accepted.
// Listeners are told only if an entry was really removed.
void ChanDataStore::clearChanData(const QString &code) {
  const QString storeCode = normalizeCode(code);
  if (storeCode.isEmpty()) return;
  bool removed = false;
  _removeCodeKeys(storeCode, &removed);
  _futuresStructureRevisions.remove(storeCode);
  _signalStructureRevisions.remove(storeCode);
  if (removed) _notifyListeners();
}

// Forgets the focus and the access records too, so classic pushes are dropped until a code is
// focused or touched again. _accessCounter runs on, since only the order of the stamps matters.
void ChanDataStore::clearAll() {
  _entries.clear();
  _revisions.clear();
  _barRevisions.clear();
  _futuresStructureRevisions.clear();
  _signalStructureRevisions.clear();
  _codeAccess.clear();
  _activeCode.clear();
  _notifyListeners();
}

}  // namespace pq
