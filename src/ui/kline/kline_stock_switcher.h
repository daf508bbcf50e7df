#pragma once

#include "data/watchlist/watch_stock.h"
#include "wire/util/listener_remover.h"

#include <QToolButton>

#include <optional>
#include <vector>

class QMenu;

namespace pq {

class WatchlistNotifier;

// One entry of the switcher's menu as shown.
struct StockSwitcherEntry {
  QString code;
  QString name;       // the entry's name, else its code
  bool current;       // the code on screen (ignoring case)
  QString priceText;  // price and change percent; empty unless price > 0
  double change = 0;  // colours priceText (stockColor)
  bool operator==(const StockSwitcherEntry &) const = default;
};

std::vector<StockSwitcherEntry> stockSwitcherEntries(const std::vector<WatchStock> &watchlist,
                                                     const QString &currentCode);

// The code `step` entries after `currentCode` in the watchlist's order (-1:
// the one before), wrapping at either end; for a code the watchlist does not
// hold, the first entry (step > 0) or the last. None for an empty watchlist
// or when that is the current code itself. Codes compare in their normal form.
std::optional<QString> watchlistNeighbour(const std::vector<WatchStock> &watchlist,
                                          const QString &currentCode, int step);

// The title bar's drop-down (tooltip "切换股票"): its menu lists the watchlist
// in order, the current code with a blue check, others with an empty ring,
// each with its price and change when known and its code in small grey; an
// empty watchlist gives one disabled "暂无自选股". The menu is built from the
// watchlist each time it opens.
class KLineStockSwitcher : public QToolButton {
  Q_OBJECT
 public:
  // `watchlist` may be null (the menu is then empty); it must outlive the button.
  explicit KLineStockSwitcher(WatchlistNotifier *watchlist, QWidget *parent = nullptr);

  void setCurrentCode(const QString &code);
  const QString &currentCode() const { return _currentCode; }
  // Rebuilds and gives the menu (also what opening it does).
  QMenu *rebuildMenu();

 Q_SIGNALS:
  // The trader chose a watchlist entry: call `_switchStock(code)`.
  void stockChosen(const QString &code);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  WatchlistNotifier *_watchlist;
  QString _currentCode;
  QMenu *_menu;
};

}  // namespace pq
