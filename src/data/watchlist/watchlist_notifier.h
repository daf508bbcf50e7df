#pragma once

#include "data/models/service_records.h"
#include "data/watchlist/watchlist_state.h"
#include "wire/util/listener_list.h"

#include <QHash>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

namespace pq {

class QuoteService;

// Holds the user's watchlist: restored from "stock_list" at creation,
// rewritten there in full after every change (a quote update only when it
// brought a new name), merged with the server's subscriptions and filled with
// quotes. Listeners are told after every change.
class WatchlistNotifier : public QObject {
  Q_OBJECT

 public:
  static inline const QString storageKey = QStringLiteral("stock_list");
  using Clock = std::function<std::int64_t()>;  // now, ms since 1970 UTC

  // Needs an initialised StorageService. Without a clock the system's is used.
  explicit WatchlistNotifier(QuoteService &quotes, Clock now = {}, QObject *parent = nullptr);

  const WatchlistState &state() const { return _state; }
  [[nodiscard]] ListenerRemover addListener(std::function<void(const WatchlistState &)> listener) {
    return _listeners.add(std::move(listener));
  }

  // Appends a new code (added now); for a code already present replaces its
  // name and quote values, keeping place, quote time, added time and pin.
  void add(const WatchStock &stock);
  // Drops the entries whose code is exactly `code`.
  void remove(const QString &code);
  // Pinned: to the top; unpinned: just below the remaining pinned entries.
  // `code` compares ignoring case; an unknown code changes nothing.
  void setPinned(const QString &code, bool pinned);
  // Moves one entry, kept inside its pinned or unpinned block; whether the
  // list changed.
  bool reorder(int from, int to);
  // Merges the subscription snapshot of the sign-in: local entries the server
  // has stay in local order, the server's others follow in its order. `names`
  // and `addedTimes` are keyed by lower-cased code.
  void syncFromServer(const QStringList &codes, const QHash<QString, QString> &names,
                      const QHash<QString, qint64> &addedTimes);
  // Becomes the server's favourites list, in its order and pins, keeping the
  // quotes of entries already held.
  void syncFromFavorites(const std::vector<FavoriteItem> &favorites);
  // Applies quote-only entries to the entries of the same code.
  void updateQuotes(const std::vector<WatchStock> &quotes);
  // Fetches quotes for every stock entry in one request and applies them.
  // Never fails; futures are left to their own feed.
  QCoro::Task<void> refreshQuotes();

 private:
  void _restoreFromStorage();
  void _setState(std::vector<WatchStock> stocks, bool persist = true);
  void _persist() const;
  int _indexOfIgnoringCase(const QString &code) const;

  QuoteService &_quotes;
  Clock _now;
  WatchlistState _state;
  ListenerList<const WatchlistState &> _listeners;
};

}  // namespace pq
