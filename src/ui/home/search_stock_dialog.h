#pragma once

#include "data/models/service_records.h"
#include "data/search/stock_search_source.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pq {

class SearchTile;

struct SearchStockDialogOptions {
  std::chrono::milliseconds debounce{300};  // after the last change, before searching
  int futuresPageSize = 50;
  int hotFuturesFallbackSize = 15;
};

// The sheet in which the user finds a stock or a futures contract to add:
// before typing the most-followed of the kind, while typing the server's
// matches. Choosing an entry closes the sheet, then hands its result over.
// Entries already in the watchlist are marked and cannot be chosen. Only the
// reply of the latest search is shown: an earlier one arriving late is
// dropped.
class SearchStockDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Kind { stocks, futures };
  using Options = SearchStockDialogOptions;
  using OnSelected = std::function<void(const StockSearchResult &)>;
  // The watchlist's codes, read whenever the marks are drawn.
  using FollowedCodes = std::function<QStringList()>;

  static constexpr double kOpenFraction = 0.9;
  static constexpr double kMinFraction = 0.5;
  static constexpr double kMaxFraction = 0.95;
  static constexpr int kMaxWidth = 720;

  // Opens the sheet over context's window; it deletes itself when closed.
  static SearchStockDialog *show(QWidget *context, StockSearchSource source, FollowedCodes followed,
                                 OnSelected onSelected, Options options = {});

  SearchStockDialog(QWidget *parent, StockSearchSource source, FollowedCodes followed,
                    OnSelected onSelected, Options options = {});
  ~SearchStockDialog() override;

  Kind kind() const { return _kind; }
  void setKind(Kind kind);
  QLineEdit *searchField() const { return _field; }
  QLabel *titleLabel() const { return _title; }
  QPushButton *kindButton(Kind kind) const;
  bool isSearching() const { return _searching; }
  bool hasSearched() const { return _searched; }
  bool isLoadingHotFutures() const { return _loadingHotFutures; }
  const std::vector<StockSearchResult> &stockResults() const { return _stockResults; }
  const QList<FuturesInstrument> &futuresResults() const { return _futuresResults; }
  const std::vector<HotStock> &hotStocks() const { return _hotStocks; }
  const std::vector<HotStock> &hotFutures() const { return _hotFutures; }
  const QList<FuturesInstrument> &tradableFutures() const { return _tradableFutures; }
  // The tiles shown, top to bottom.
  QList<SearchTile *> tiles() const;
  // The heading over the tiles, or the empty-state text; empty when neither.
  QString headingText() const { return _headingText; }
  QString emptyText() const { return _emptyText; }
  QPushButton *moreButton() const { return _more; }
  double heightFraction() const { return _fraction; }

  // Whether a code (any form) is in the watchlist.
  bool isSubscribed(const QString &code) const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void done(int result) override;

 private:
  QCoro::Task<void> _loadHotStocks();
  QCoro::Task<void> _loadHotFutures();
  QCoro::Task<void> _doSearch(QString text);
  QCoro::Task<void> _loadMoreFutures();
  void _onTextChanged(const QString &text);
  void _render();
  void _addTile(SearchTile *tile, StockSearchResult result);
  void _choose(const StockSearchResult &result);
  void _moveHighlight(int step);
  void _place();
  void _restyle();

  StockSearchSource _source;
  FollowedCodes _followed;
  OnSelected _onSelected;
  Options _options;
  QPointer<QWidget> _host;
  QPointer<QWidget> _scrim;

  Kind _kind = Kind::stocks;
  std::vector<StockSearchResult> _stockResults;
  QList<FuturesInstrument> _futuresResults;
  bool _futuresHasMore = false;
  bool _loadingMore = false;
  std::vector<HotStock> _hotStocks;
  std::vector<HotStock> _hotFutures;
  QList<FuturesInstrument> _tradableFutures;
  bool _searching = false;
  bool _searched = false;
  bool _loadingHotFutures = false;
  bool _closed = false;
  // Numbers each search; a reply is taken only while its number is current.
  quint64 _searchSerial = 0;
  QString _searchedText;
  QTimer _debounce;

  double _fraction = kOpenFraction;
  bool _dragging = false;

  QLabel *_title;
  QPushButton *_stocksButton;
  QPushButton *_futuresButton;
  QLineEdit *_field;
  QScrollArea *_scroll;
  QWidget *_list = nullptr;
  QVBoxLayout *_listLayout = nullptr;
  QPushButton *_more = nullptr;
  QList<QPair<SearchTile *, StockSearchResult>> _tiles;
  int _highlight = -1;
  QString _headingText;
  QString _emptyText;
};

}  // namespace pq
