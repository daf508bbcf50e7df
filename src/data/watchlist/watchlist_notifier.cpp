/*
 * Holds the watchlist in memory, saves it and tells listeners about changes. Each mutation copies
 * the stock list, edits the copy and hands it to _setState, which swaps it in, saves it if asked
 * and then notifies. add, remove and updateQuotes match codes exactly, while setPinned and the two
 * syncs ignore case. Server syncs decide which entries exist; quote updates only fill in values of
 * entries already there.
 */
#include "data/watchlist/watchlist_notifier.h"

#include "core/storage/storage_service.h"
#include "data/quotes/gbk_decoder.h"
#include "data/quotes/quote_service.h"
#include "data/socket/user_facing_error.h"
#include "data/store/code_forms.h"
#include "wire/log.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace pq {

namespace {

// More stored entries without a usable name than this means an old broken
// list, which is cleaned instead of shown.
constexpr int kTolerableInvalidEntries = 20;

// A name that merely repeats the code counts as missing.
bool isNameless(const WatchStock &s) {
  return s.name.isEmpty() || s.name == s.code;
}

// Leaves the name, pin, added time and quote time alone; updateQuotes sets the quote time itself.
void takeQuoteValues(WatchStock &to, const WatchStock &from) {
  to.price = from.price;
  to.change = from.change;
  to.changePct = from.changePct;
  to.volume = from.volume;
  to.turnover = from.turnover;
  to.open = from.open;
  to.high = from.high;
  to.low = from.low;
  to.turnoverRate = from.turnoverRate;
}

qsizetype pinnedCount(const std::vector<WatchStock> &stocks) {
  return std::count_if(stocks.begin(), stocks.end(),
                       [](const WatchStock &s) { return s.isPinned; });
}

}  // namespace

WatchlistNotifier::WatchlistNotifier(QuoteService &quotes, Clock now, QObject *parent)
    : QObject(parent), _quotes(quotes), _now(std::move(now)) {
  if (!_now) _now = [] { return QDateTime::currentMSecsSinceEpoch(); };
  _restoreFromStorage();
}

// Runs in the constructor, before a listener can be registered, so it sets the state directly
// instead of calling _setState. Entries that are not objects or cannot be read are skipped one by
// one and do not cost the rest of the list.
void WatchlistNotifier::_restoreFromStorage() {
  const auto stored = StorageService::get<boost::json::array>(storageKey);
  if (!stored) return;
  std::vector<WatchStock> stocks;
  stocks.reserve(stored->size());
  for (const auto &item : *stored) {
    if (!item.is_object()) continue;
    try {
      stocks.push_back(WatchStock::fromJson(item.get_object()));
    } catch (const std::exception &e) {
      logLine(QStringLiteral("[watchlist] 跳过无法读取的条目: ") + errorText(e));
    }
  }
  bool changed = false;
  const auto invalid = std::count_if(stocks.begin(), stocks.end(), isNameless);
  // Up to 20 nameless entries are kept, as a later quote or sync can name them; at 21 all nameless
  // ones are dropped.
  if (invalid > kTolerableInvalidEntries) {
    logLine(QStringLiteral("[watchlist] 检测到 %1 条无效数据, 执行清理").arg(invalid));
    std::erase_if(stocks, isNameless);
    changed = true;
  }
  const auto garbled = std::count_if(stocks.begin(), stocks.end(),
                                     [](const WatchStock &s) { return isGarbled(s.name); });
  if (garbled > 0) {
    logLine(QStringLiteral("[watchlist] 检测到 %1 条乱码名称, 清除旧数据").arg(garbled));
    // Only the name is cleared and the entry stays, so the next quote can supply a proper name.
    // This comes after the nameless count, so names cleared here do not push that count over its
    // limit in the same run.
    for (auto &s : stocks)
      if (isGarbled(s.name)) s.name.clear();
    changed = true;
  }
  _state.stocks = std::move(stocks);
  if (changed) _persist();
}

void WatchlistNotifier::_setState(std::vector<WatchStock> stocks, bool persist) {
  // The new list is in place before anyone is notified, so a listener that reads the notifier sees
  // the change. A listener that throws is logged and the next one still runs.
  _state.stocks = std::move(stocks);
  if (persist) _persist();
  _listeners.notifyContained(
      [](const char *e) {
        logLine(QStringLiteral("[watchlist] listener error: ") + QString::fromUtf8(e));
      },
      _state);
}

void WatchlistNotifier::_persist() const {
  boost::json::array list;
  list.reserve(_state.stocks.size());
  for (const auto &s : _state.stocks) list.emplace_back(s.toJson());
  // Not awaited: the in-memory copy is current at once, the file follows.
  StorageService::set(storageKey, list);
}

int WatchlistNotifier::_indexOfIgnoringCase(const QString &code) const {
  const auto &stocks = _state.stocks;
  for (size_t i = 0; i < stocks.size(); ++i)
    if (stocks[i].code.compare(code, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

void WatchlistNotifier::add(const WatchStock &stock) {
  auto stocks = _state.stocks;
  const auto it = std::find_if(stocks.begin(), stocks.end(),
                               [&](const WatchStock &s) { return s.code == stock.code; });
  if (it == stocks.end()) {
    // A new entry goes to the end and gets the current time, whatever addedAt the caller passed.
    stocks.push_back(stock.copyWith({.addedAt = _now()}));
  } else {
    // An entry already listed keeps its position, pin and added time; only the name and quote
    // values are renewed.
    it->name = stock.name;
    takeQuoteValues(*it, stock);
  }
  _setState(std::move(stocks));
}

void WatchlistNotifier::remove(const QString &code) {
  auto stocks = _state.stocks;
  std::erase_if(stocks, [&](const WatchStock &s) { return s.code == code; });
  _setState(std::move(stocks));
}

void WatchlistNotifier::setPinned(const QString &code, bool pinned) {
  const int index = _indexOfIgnoringCase(code);
  if (index < 0) return;
  auto stocks = _state.stocks;
  WatchStock entry = stocks[size_t(index)].copyWith({.isPinned = pinned});
  stocks.erase(stocks.begin() + index);
  // Searched after the entry is taken out, so the entry cannot find itself. Unpinning A in [A, B,
  // C] with A and B pinned gives [B, A, C]: A becomes the first unpinned entry. Pinning puts an
  // entry at the very front. If the others are all pinned, the search ends at the list's end,
  // which is a valid place to insert.
  const auto firstUnpinned =
      std::find_if(stocks.begin(), stocks.end(), [](const WatchStock &s) { return !s.isPinned; });
  stocks.insert(pinned ? stocks.begin() : firstUnpinned, std::move(entry));
  _setState(std::move(stocks));
}

// Here `to` is the index the entry should have afterwards. Returns false, without saving or
// notifying, when an index is out of range or the entry would not move.
bool WatchlistNotifier::reorder(int from, int to) {
  const int count = int(_state.stocks.size());
  if (from < 0 || from >= count || to < 0 || to >= count) return false;
  const int pinned = int(pinnedCount(_state.stocks));
  const bool movingPinned = _state.stocks[size_t(from)].isPinned;
  // Keeps pinned entries ahead of the others. With 2 pinned out of 5, moving index 4 to 0 stops at
  // 2, and moving index 0 to 4 stops at 1. Neither range can be empty, because the moved entry
  // belongs to its own group.
  const int target =
      movingPinned ? std::clamp(to, 0, pinned - 1) : std::clamp(to, pinned, count - 1);
  if (target == from) return false;
  auto stocks = _state.stocks;
  WatchStock entry = std::move(stocks[size_t(from)]);
  stocks.erase(stocks.begin() + from);
  // The target needs no correction for the removal: moving 0 to 2 in [A, B, C, D] leaves [B, C,
  // D], and inserting at 2 gives [B, C, A, D].
  stocks.insert(stocks.begin() + target, std::move(entry));
  _setState(std::move(stocks));
  return true;
}

// The server decides which entries exist, the local list their order: local [A, B, C] with server
// codes [D, C, A] becomes [A, C, D]. An empty code list therefore empties the watchlist. Both
// hashes are looked up by lower-cased code, so their keys must be lower-case.
void WatchlistNotifier::syncFromServer(const QStringList &codes,
                                       const QHash<QString, QString> &names,
                                       const QHash<QString, qint64> &addedTimes) {
  QStringList serverCodes;
  QSet<QString> serverKeys;
  for (const QString &raw : codes) {
    const QString code = ensureServerCode(raw);
    // Codes are compared after normalising and lower-casing, so two spellings of one stock count
    // once and the first is used.
    if (code.isEmpty() || serverKeys.contains(code.toLower())) continue;
    serverCodes << code;
    serverKeys.insert(code.toLower());
  }

  std::vector<WatchStock> stocks;
  QSet<QString> kept;
  for (const WatchStock &local : _state.stocks) {
    const QString key = local.code.toLower();
    if (!serverKeys.contains(key) || kept.contains(key)) continue;
    WatchStock entry = local;
    // A missing time reads as 0 from the hash, and then the local added time stays.
    if (const qint64 added = addedTimes.value(key); added >= 1) entry.addedAt = added;
    stocks.push_back(std::move(entry));
    kept.insert(key);
  }
  for (const QString &code : serverCodes) {
    const QString key = code.toLower();
    if (kept.contains(key)) continue;
    WatchStock entry;
    entry.code = code;
    // A new entry has no quote yet, and its name is empty and its added time 0 when the server
    // gave none.
    entry.name = names.value(key);
    entry.addedAt = addedTimes.value(key);
    stocks.push_back(std::move(entry));
  }
  logLine(QStringLiteral("[watchlist] syncFromServer: 服务端 %1 只 → 本地 %2 只")
              .arg(serverCodes.size())
              .arg(stocks.size()));
  _setState(std::move(stocks));
}

// Unlike syncFromServer, this takes the order and the pins from the favorites as well. A local
// entry contributes its quote values, and its name and added time wherever the favorite has none.
void WatchlistNotifier::syncFromFavorites(const std::vector<FavoriteItem> &favorites) {
  std::vector<WatchStock> stocks;
  QSet<QString> seen;
  for (const FavoriteItem &item : favorites) {
    const QString code = ensureServerCode(item.code);
    if (code.isEmpty() || seen.contains(code.toLower())) continue;
    seen.insert(code.toLower());
    WatchStock entry;
    if (const int local = _indexOfIgnoringCase(code); local >= 0) {
      entry = _state.stocks[size_t(local)];
      if (!item.name.isEmpty()) entry.name = item.name;
      if (item.addedAt >= 1) entry.addedAt = item.addedAt;
    } else {
      entry.code = code;
      entry.name = item.name;
      entry.addedAt = item.addedAt;
    }
    entry.isPinned = item.isPinned;
    stocks.push_back(std::move(entry));
  }
  _setState(std::move(stocks));
}

void WatchlistNotifier::updateQuotes(const std::vector<WatchStock> &quotes) {
  // Points into the caller's vector, so it is valid only during this call. If a code occurs twice,
  // the later quote wins.
  QHash<QString, const WatchStock *> byCode;
  byCode.reserve(qsizetype(quotes.size()));
  for (const auto &q : quotes) byCode.insert(q.code, &q);
  auto stocks = _state.stocks;
  bool renamed = false;
  for (auto &entry : stocks) {
    const WatchStock *quote = byCode.value(entry.code);
    if (!quote) continue;
    takeQuoteValues(entry, *quote);
    entry.quoteTime = quote->quoteTime;
    // A quote without a name does not wipe a known one.
    if (!quote->name.isEmpty() && quote->name != entry.name) {
      entry.name = quote->name;
      renamed = true;
    }
  }
  // Prices change every poll; the stored list is rewritten only for names.
  _setState(std::move(stocks), renamed);
}

QCoro::Task<void> WatchlistNotifier::refreshQuotes() {
  QStringList codes;
  for (const auto &s : _state.stocks)
    if (!s.isFutures()) codes << s.code;
  // With nothing but futures, or no entries at all, no request is made.
  if (codes.isEmpty()) co_return;
  QPointer<WatchlistNotifier> self(this);
  try {
    auto query = _quotes.batchQuery(codes);
    const QuoteService::Quotes quotes = co_await query;
    // An empty reply leaves the last known prices standing and notifies nobody.
    if (!self || quotes.isEmpty()) co_return;
    // Applied to the list as it is now: entries added or removed during the
    // wait are neither lost nor brought back.
    updateQuotes(std::vector<WatchStock>(quotes.cbegin(), quotes.cend()));
  } catch (const std::exception &e) {
    // A failed query is logged and goes no further, so the caller's wait ends normally and the old
    // quotes stay. No member is touched here, since the notifier may be gone by now.
    logLine(QStringLiteral("[watchlist] refreshQuotes error: ") + errorText(e));
  }
}

}  // namespace pq
