/*
 * Runs a bottom sheet that lists popular stocks or futures, searches as the user types, and hands
 * the chosen entry to a callback once the sheet has closed. Typing restarts a timer, the timer
 * starts a search coroutine, and the reply lands in member lists from which _render builds the
 * whole list widget anew. Coroutines can resume after the sheet has closed or been deleted, so
 * they test a QPointer and _closed before touching members again. _searchSerial ties a reply to
 * the search that asked for it. A fraction of the host window's height drives placement, dragging
 * and dismissal.
 */
#include "ui/home/search_stock_dialog.h"

#include "data/store/code_forms.h"
#include "ui/home/search_tile.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_empty_state.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_scroll_area.h"
#include "ui/widgets/pq_spinner.h"
#include "wire/log.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kRadius = 16;
// Doubles as the layout's top margin, so no child widget covers the strip and presses there reach
// the dialog's own mouse handlers.
constexpr int kGripZone = 28;  // the top strip that drags the sheet

// Dims the window under the sheet; a click on it closes the sheet, as a tap
// outside a bottom sheet does.
class Scrim : public QWidget {
 public:
  // The scrim is a child of the host window, not of the sheet, so the sheet's destructor has to
  // remove it. The explicit show() is needed because a child added to an already visible window
  // stays hidden.
  Scrim(QWidget *window, QDialog *sheet) : QWidget(window), _sheet(sheet) {
    setObjectName(QStringLiteral("searchSheetScrim"));
    setGeometry(window->rect());
    show();
    raise();
  }

 protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 110)); }
  void mousePressEvent(QMouseEvent *) override {
    if (_sheet) _sheet->reject();
  }

 private:
  QPointer<QDialog> _sheet;
};

QString countText(std::int64_t n) {
  return QString::number(n) + QStringLiteral("人收藏");
}

// A hot futures code "qh:EXCHANGE:INSTRUMENT" as (exchange, instrument); any
// other form reads as ("期货", the whole code).
std::pair<QString, QString> hotFuturesParts(const QString &code) {
  // A code with more or fewer than two colons does not give three parts and is shown whole.
  const QStringList parts = code.split(QLatin1Char(':'));
  if (parts.size() == 3) return {parts[1], parts[2]};
  return {QStringLiteral("期货"), code};
}

QLabel *heading(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QStringLiteral("searchHeading"));
  l->setProperty(kTextStyleProperty, "titleMedium");
  l->setContentsMargins(16, 8, 16, 4);
  return l;
}

}  // namespace

// Returns without waiting for a choice, which arrives through onSelected. The pointer is null
// without a context and dangles once the closed sheet has deleted itself, so callers that keep it
// need a QPointer.
SearchStockDialog *SearchStockDialog::show(QWidget *context, StockSearchSource source,
                                           FollowedCodes followed, OnSelected onSelected,
                                           Options options) {
  if (!context) return nullptr;
  auto *sheet = new SearchStockDialog(context->window(), std::move(source), std::move(followed),
                                      std::move(onSelected), options);
  sheet->open();
  return sheet;
}

SearchStockDialog::SearchStockDialog(QWidget *parent, StockSearchSource source,
                                     FollowedCodes followed, OnSelected onSelected, Options options)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      _source(std::move(source)),
      _followed(std::move(followed)),
      _onSelected(std::move(onSelected)),
      _options(options),
      _host(parent ? parent->window() : nullptr),
      _title(new QLabel(this)),
      _stocksButton(new QPushButton(QStringLiteral("股票"), this)),
      _futuresButton(new QPushButton(QStringLiteral("期货"), this)),
      _field(new QLineEdit(this)),
      _scroll(makeTransparentScrollArea(this)) {
  setObjectName(QStringLiteral("searchStockSheet"));
  setWindowTitle(QStringLiteral("搜索股票"));
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, kGripZone, 20, 16);
  layout->setSpacing(14);

  auto *head = new QHBoxLayout;
  _title->setObjectName(QStringLiteral("searchTitle"));
  _title->setProperty(kTextStyleProperty, "titleLarge");
  head->addWidget(_title, 1);
  auto *close = new QToolButton(this);
  close->setObjectName(QStringLiteral("searchClose"));
  close->setToolTip(QStringLiteral("关闭"));
  close->setCursor(Qt::PointingHandCursor);
  close->setIconSize(QSize(20, 20));
  close->setFixedSize(36, 36);
  close->setProperty("pqIcon", int(PqIconName::close));
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  head->addWidget(close);
  layout->addLayout(head);

  auto *kinds = new QHBoxLayout;
  kinds->setSpacing(10);
  for (auto *b : {_stocksButton, _futuresButton}) {
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    // Without focus on the segments, a click on one leaves the cursor in the field, where the
    // arrow and Enter keys are handled.
    b->setFocusPolicy(Qt::NoFocus);
    kinds->addWidget(b, 1);
  }
  _stocksButton->setObjectName(QStringLiteral("searchKindStocks"));
  _futuresButton->setObjectName(QStringLiteral("searchKindFutures"));
  connect(_stocksButton, &QPushButton::clicked, this, [this] { setKind(Kind::stocks); });
  connect(_futuresButton, &QPushButton::clicked, this, [this] { setKind(Kind::futures); });
  layout->addLayout(kinds);

  _field->setObjectName(QStringLiteral("searchField"));
  _field->setClearButtonEnabled(true);
  _field->addAction(pqIcon(PqIconName::search, PqColors::textMuted()), QLineEdit::LeadingPosition);
  // The filter sees the arrow and Enter keys before the line edit does.
  _field->installEventFilter(this);
  connect(_field, &QLineEdit::textChanged, this, &SearchStockDialog::_onTextChanged);
  layout->addWidget(_field);
  layout->addWidget(_scroll, 1);

  // Single shot, so one pause in typing gives one search. The text is read when the timer fires:
  // "6", "60", "603" typed with less than the interval between them search once, for "603".
  _debounce.setSingleShot(true);
  _debounce.setInterval(_options.debounce);
  connect(&_debounce, &QTimer::timeout, this, [this] { _doSearch(_field->text().trimmed()); });

  // Watching the host lets the sheet and scrim follow it when it moves or resizes.
  if (_host) {
    _host->installEventFilter(this);
    _scrim = new Scrim(_host, this);
  }
  // Loading comes last because both loaders can call _render before the constructor returns, and
  // _render needs the finished layout and scroll area.
  _restyle();
  _render();
  _loadHotStocks();
  _loadHotFutures();
}

SearchStockDialog::~SearchStockDialog() {
  // The host may have deleted the scrim already along with its other children; the QPointer is
  // null then.
  if (_scrim) delete _scrim.data();
}

QPushButton *SearchStockDialog::kindButton(Kind kind) const {
  return kind == Kind::stocks ? _stocksButton : _futuresButton;
}

// The code is brought to the server form and compared without regard to case. The callback is
// asked again on each call, so a rebuilt list shows the watchlist as it is at that moment. Without
// a callback nothing counts as followed.
bool SearchStockDialog::isSubscribed(const QString &code) const {
  if (!_followed) return false;
  const QString server = ensureServerCode(code);
  for (const auto &c : _followed())
    if (c.compare(server, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The pointers are good until the next _render, which replaces the tiles and schedules the old
// ones for deletion.
QList<SearchTile *> SearchStockDialog::tiles() const {
  QList<SearchTile *> out;
  for (const auto &[tile, result] : _tiles) out << tile;
  return out;
}

void SearchStockDialog::setKind(Kind kind) {
  if (kind == _kind) {
    // A click on the checked segment has just unchecked it; _render sets both segments from _kind
    // again. setChecked does not emit clicked, so this does not loop back here.
    _render();  // the segment stays checked
    return;
  }
  _kind = kind;
  _stockResults.clear();
  _futuresResults.clear();
  _futuresHasMore = false;
  _searched = false;
  _searching = false;
  // Makes the reply of a search still out stale, so stocks cannot arrive in the futures list or
  // the other way round.
  ++_searchSerial;
  _debounce.stop();
  // Clearing a field that held text emits textChanged and runs _onTextChanged at once. An already
  // empty field emits nothing, which is why the state is also reset here and _render is called at
  // the end.
  _field->clear();
  _restyle();
  // Gives the hot futures another try whenever they are still missing; the loader itself ignores
  // the call while a load is running.
  if (_kind == Kind::futures && _hotFutures.empty()) _loadHotFutures();
  _render();
}

void SearchStockDialog::_onTextChanged(const QString &text) {
  // Each change restarts the wait. Text that is not blank leaves _searchSerial alone, so a reply
  // to the previous search may still be shown until the timer starts the next one.
  _debounce.stop();
  if (!text.trimmed().isEmpty()) {
    _debounce.start();
    return;
  }
  // Cleared: back to the hot lists, and a search still out is no longer wanted.
  ++_searchSerial;
  _stockResults.clear();
  _searched = false;
  _searching = false;
  _render();
}

QCoro::Task<void> SearchStockDialog::_loadHotStocks() {
  // The sheet can be deleted while a request is out. The QPointer lives in the coroutine frame, so
  // it can be tested without touching the sheet.
  QPointer<SearchStockDialog> self(this);
  if (!_source.hotStocks) co_return;
  try {
    auto loading = _source.hotStocks(QStringLiteral("gp"));
    std::vector<HotStock> hot = co_await loading;
    if (!self || _closed) co_return;
    _hotStocks = std::move(hot);
  } catch (const std::exception &) {
    // The empty list tells the user hot stocks will come later.
    co_return;
  }
  // The hot list may arrive during or after a search. _render chooses by state, so the search's
  // view stays and the hot list waits in its member.
  _render();
}

QCoro::Task<void> SearchStockDialog::_loadHotFutures() {
  QPointer<SearchStockDialog> self(this);
  // The constructor and setKind both start this load, so the flag keeps two from overlapping.
  if (_loadingHotFutures || !_source.hotStocks) co_return;
  _loadingHotFutures = true;
  _render();
  try {
    auto loading = _source.hotStocks(QStringLiteral("qh"));
    std::vector<HotStock> hot = co_await loading;
    if (!self || _closed) co_return;
    if (!hot.empty()) {
      // With no hot futures, a first page of tradable contracts takes their place. _hotFutures
      // stays empty, so setKind will ask for the hot list again on the next switch to futures.
      _hotFutures = std::move(hot);
    } else if (_source.searchFutures) {
      auto tradable = _source.searchFutures(QString(), _options.hotFuturesFallbackSize, 0);
      FuturesInstrumentPage page = co_await tradable;
      if (!self || _closed) co_return;
      _tradableFutures = page.instruments;
    }
  } catch (const std::exception &) {
    // The lists stay as they are; the empty state says search still works.
  }
  // Reached after success and after an exception alike, so the sheet is tested again before the
  // flag is cleared. A flag left set would block later loads and keep the spinner up.
  if (!self || _closed) co_return;
  _loadingHotFutures = false;
  _render();
}

// The text is taken by value because the timer passes a temporary, and the coroutine still needs
// it after its first suspension.
QCoro::Task<void> SearchStockDialog::_doSearch(QString text) {
  QPointer<SearchStockDialog> self(this);
  if (text.isEmpty()) co_return;
  // Taking a new number makes earlier searches stale: if search 4 replies after search 5 has
  // begun, 4 no longer equals _searchSerial and its reply is dropped.
  const quint64 serial = ++_searchSerial;
  const Kind kind = _kind;
  _searching = true;
  _searched = true;
  // Kept for _loadMoreFutures, since the field may hold other text by the time the next page is
  // asked for.
  _searchedText = text;
  _render();
  std::vector<StockSearchResult> stocks;
  FuturesInstrumentPage page;
  bool failed = false;
  try {
    if (kind == Kind::futures) {
      auto searching = _source.searchFutures(text, _options.futuresPageSize, 0);
      page = co_await searching;
    } else {
      auto searching = _source.searchStocks(text);
      stocks = co_await searching;
    }
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[index] search failed: ") + QString::fromUtf8(e.what()));
    failed = true;
  }
  // Closed, or a newer search (or a cleared field) took over.
  if (!self || _closed || serial != _searchSerial) co_return;
  // Both lists are emptied while _searched stays true, so a failure is shown with the same text as
  // a search without matches.
  if (failed) {
    _stockResults.clear();
    _futuresResults.clear();
    _futuresHasMore = false;
  } else if (kind == Kind::futures) {
    _futuresResults = page.instruments;
    _futuresHasMore = page.hasMore;
  } else {
    _stockResults = std::move(stocks);
  }
  _searching = false;
  // The old position has no meaning in a new result list.
  _highlight = -1;
  _render();
}

// Appends the next page to the current search. It reads _searchSerial without raising it, because
// the page belongs to the search already shown; a search started meanwhile causes the page to be
// dropped.
QCoro::Task<void> SearchStockDialog::_loadMoreFutures() {
  QPointer<SearchStockDialog> self(this);
  if (_loadingMore || !_futuresHasMore || _kind != Kind::futures) co_return;
  const quint64 serial = _searchSerial;
  _loadingMore = true;
  _render();
  FuturesInstrumentPage page;
  bool failed = false;
  try {
    // The count already listed is passed as the starting point: after a first page of 50 the next
    // request starts at 50.
    auto loading =
        _source.searchFutures(_searchedText, _options.futuresPageSize, int(_futuresResults.size()));
    page = co_await loading;
  } catch (const std::exception &) {
    failed = true;  // the button stays for another try
  }
  if (!self || _closed) co_return;
  // Cleared even when the page is dropped, or the button could not be used for the newer search.
  _loadingMore = false;
  if (serial == _searchSerial && !failed) {
    _futuresResults += page.instruments;
    // An empty page ends the paging whatever hasMore says; otherwise the button would keep asking
    // from the same position.
    _futuresHasMore = page.hasMore && !page.instruments.isEmpty();
  }
  _render();
}

void SearchStockDialog::_addTile(SearchTile *tile, StockSearchResult result) {
  _listLayout->addWidget(tile);
  // The lambda takes its own copy of the result, so it must be made before the move below.
  connect(tile, &SearchTile::chosen, this, [this, result] { _choose(result); });
  _tiles.append({tile, std::move(result)});
}

// Rebuilds the list from the members and keeps no state in the widgets. A running search comes
// first, then the results of a finished one, then the hot lists. Anything shown must therefore be
// in a member before the call.
void SearchStockDialog::_render() {
  const bool futures = _kind == Kind::futures;
  _title->setText(futures ? QStringLiteral("搜索期货") : QStringLiteral("搜索股票"));
  setWindowTitle(_title->text());
  _stocksButton->setChecked(!futures);
  _futuresButton->setChecked(futures);
  _field->setPlaceholderText(futures
                                 ? QStringLiteral("输入期货合约代码或名称（如 IF2608）")
                                 : QStringLiteral("输入股票代码或名称（如 603121 / 贵州茅台）"));

  const int scroll = _scroll->verticalScrollBar()->value();
  // These point into the list about to be replaced, so they are reset before the new one is
  // filled.
  _tiles.clear();
  _more = nullptr;
  _headingText.clear();
  _emptyText.clear();
  _list = new QWidget;
  _list->setAutoFillBackground(false);
  _listLayout = new QVBoxLayout(_list);
  _listLayout->setContentsMargins(0, 0, 0, 8);
  _listLayout->setSpacing(0);

  const auto centred = [this](QWidget *w) {
    _listLayout->addStretch(1);
    _listLayout->addWidget(w, 0, Qt::AlignHCenter);
    _listLayout->addStretch(2);
  };
  const auto empty = [&](const QString &text) {
    _emptyText = text;
    auto *state = new PqEmptyState(text, pqIcon(PqIconName::search, Qt::black), _list);
    state->setObjectName(QStringLiteral("searchEmpty"));
    centred(state);
  };
  const auto spinner = [&] { centred(new PqSpinner(36, _list)); };
  const auto futuresTile = [&](const FuturesInstrument &f) {
    SearchTile::Content c;
    c.boxText = f.exchangeID;
    c.title = f.instrumentName.isEmpty() ? f.instrumentID : f.instrumentName;
    c.subtitle = f.instrumentID + QStringLiteral(" · 到期 ") + f.expireDate;
    c.followed = isSubscribed(f.code);
    // The first field stays empty because f.code is already complete; stock results keep market
    // and code apart.
    _addTile(new SearchTile(c, _list), {QString(), f.code, f.instrumentName});
  };

  if (_searching) {
    spinner();
  } else if (_searched && futures) {
    if (_futuresResults.isEmpty()) {
      empty(QStringLiteral("未找到可交易的期货合约"));
    } else {
      for (const auto &f : _futuresResults) futuresTile(f);
      if (_futuresHasMore) {
        _more = new QPushButton(
            _loadingMore ? QStringLiteral("加载中…") : QStringLiteral("加载更多"), _list);
        _more->setObjectName(QStringLiteral("searchMore"));
        _more->setProperty("pqRole", "text");
        _more->setEnabled(!_loadingMore);
        _more->setCursor(Qt::PointingHandCursor);
        connect(_more, &QPushButton::clicked, this, [this] { _loadMoreFutures(); });
        _listLayout->addWidget(_more, 0, Qt::AlignHCenter);
      }
    }
  } else if (_searched) {
    if (_stockResults.empty()) {
      empty(QStringLiteral("未找到相关股票\n请检查代码或名称"));
    } else {
      for (const auto &r : _stockResults) {
        SearchTile::Content c;
        c.boxText = r.market.toUpper();
        c.title = r.name;
        // A market of "sh" with the code "603121" shows as "sh603121", with "SH" in the box. The
        // joined form is also what the watchlist is asked about.
        c.subtitle = r.market + r.code;
        c.followed = isSubscribed(r.market + r.code);
        _addTile(new SearchTile(c, _list), r);
      }
    }
  } else if (futures) {
    // The spinner appears only while there is nothing to show; a repeated load leaves the tradable
    // contracts visible.
    if (_loadingHotFutures && _hotFutures.empty() && _tradableFutures.isEmpty()) {
      spinner();
    } else if (_hotFutures.empty() && _tradableFutures.isEmpty()) {
      empty(QStringLiteral("热门期货暂时不可用\n仍可输入合约代码搜索"));
    } else if (!_hotFutures.empty()) {
      _headingText = QStringLiteral("热门期货");
      _listLayout->addWidget(heading(_headingText, _list));
      for (const auto &h : _hotFutures) {
        const auto [exchange, instrument] = hotFuturesParts(h.code);
        SearchTile::Content c;
        c.leading = SearchTile::Leading::goldBox;
        c.boxText = exchange;
        c.title = h.name.isEmpty() ? instrument : h.name;
        c.subtitle = instrument + QStringLiteral(" · ") + countText(h.count);
        c.followed = isSubscribed(h.code);
        _addTile(new SearchTile(c, _list), {QString(), h.code, h.name});
      }
    } else {
      _headingText = QStringLiteral("可交易期货");
      _listLayout->addWidget(heading(_headingText, _list));
      for (const auto &f : _tradableFutures) futuresTile(f);
    }
  } else if (_hotStocks.empty()) {
    empty(QStringLiteral("输入关键词搜索\n或稍后加载热门股票"));
  } else {
    _headingText = QStringLiteral("热门股票");
    _listLayout->addWidget(heading(_headingText, _list));
    for (const auto &h : _hotStocks) {
      SearchTile::Content c;
      c.leading = SearchTile::Leading::flame;
      c.title = h.name.isEmpty() ? h.code : h.name;
      c.subtitle = h.code;
      c.note = countText(h.count);
      c.followed = isSubscribed(h.code);
      _addTile(new SearchTile(c, _list), {QString(), h.code, h.name});
    }
  }
  // Takes up the space below a short list so its tiles stay at the top. The empty state has its
  // own stretches, and another would shift it upwards.
  if (_emptyText.isEmpty()) _listLayout->addStretch(1);
  // The old list may hold the button whose click got here: it goes later.
  if (QWidget *old = _scroll->takeWidget()) old->deleteLater();
  _scroll->setWidget(_list);
  // Keeps the reader's place when a page is appended. The scroll bar limits the value to its
  // range, so a shorter list is no problem.
  _scroll->verticalScrollBar()->setValue(scroll);
  // The highlight is an index, so it survives a rebuild as long as that many tiles remain, and the
  // new tile there has to be marked again.
  if (_highlight >= _tiles.size()) _highlight = -1;
  if (_highlight >= 0) _tiles[_highlight].first->setHighlighted(true);
}

void SearchStockDialog::_choose(const StockSearchResult &result) {
  // A further click or key press after closing must not hand over a second result.
  if (_closed) return;
  // Copied first, since accept() closes a sheet that deletes itself on close.
  const OnSelected onSelected = _onSelected;
  accept();
  // After the sheet has closed: the add flow may open its own dialogs.
  if (onSelected) onSelected(result);
}

// Steps to the next entry that can be chosen, wrapping at the ends. With no highlight, Down starts
// at the first tile and Up at the last. With three tiles and the middle one followed, Down from 0
// passes 1 and stops at 2.
void SearchStockDialog::_moveHighlight(int step) {
  if (_tiles.isEmpty()) return;
  int i = _highlight;
  // At most one full round, so the loop ends even if all tiles are followed. The highlight then
  // rests on a followed one, which Enter refuses.
  for (int tries = 0; tries < _tiles.size(); ++tries) {
    // Adding the size keeps the remainder from going negative: Up from 0 of 3 gives (0 - 1 + 3) %
    // 3 = 2.
    i = i < 0 ? (step > 0 ? 0 : int(_tiles.size()) - 1)
              : (i + step + int(_tiles.size())) % int(_tiles.size());
    if (!_tiles[i].first->content().followed) break;
  }
  // The old mark goes first, because the new index can be the same tile.
  if (_highlight >= 0 && _highlight < _tiles.size())
    _tiles[_highlight].first->setHighlighted(false);
  _highlight = i;
  _tiles[i].first->setHighlighted(true);
  _scroll->ensureWidgetVisible(_tiles[i].first);
}

bool SearchStockDialog::eventFilter(QObject *watched, QEvent *event) {
  // The host's event is only observed; it falls through to the base class and still reaches the
  // host.
  if (watched == _host && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    if (_scrim) _scrim->setGeometry(_host->rect());
    _place();
  }
  if (watched == _field && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
      _moveHighlight(key->key() == Qt::Key_Down ? 1 : -1);
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The highlighted entry, else the first that can be chosen.
      int i = _highlight;
      if (i < 0)
        for (int k = 0; k < _tiles.size() && i < 0; ++k)
          if (!_tiles[k].first->content().followed) i = k;
      if (i >= 0 && !_tiles[i].first->content().followed) _choose(_tiles[i].second);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void SearchStockDialog::keyPressEvent(QKeyEvent *event) {
  // Enter belongs to the field's handling; the dialog has no default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

// Centres the sheet along the host's bottom edge. For a host at y 100, 1200 wide and 1000 high, a
// fraction of 0.9 gives a sheet 720 wide and 900 high, 240 from the left edge and with its top at
// y 200.
void SearchStockDialog::_place() {
  if (!_host) return;
  const QRect host(_host->mapToGlobal(QPoint(0, 0)), _host->size());
  const int w = qMin(host.width(), kMaxWidth);
  const int h = qBound(120, qRound(host.height() * _fraction), host.height());
  // QRect::bottom() is the last row inside the rectangle, hence the + 1.
  setGeometry(host.x() + (host.width() - w) / 2, host.bottom() + 1 - h, w, h);
  QPainterPath shape;
  // The shape reaches kRadius below the window, so its lower rounded corners are cut off and the
  // sheet's bottom stays square.
  shape.addRoundedRect(QRectF(0, 0, w, h + kRadius), kRadius, kRadius);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void SearchStockDialog::showEvent(QShowEvent *event) {
  _place();
  QDialog::showEvent(event);
  _field->setFocus();
}

// accept() and reject() both end here. _closed is set first so that a reply arriving between
// closing and deletion is ignored, and the scrim is hidden now instead of staying until the
// destructor runs.
void SearchStockDialog::done(int result) {
  _closed = true;
  _debounce.stop();
  if (_scrim) _scrim->hide();
  QDialog::done(result);
}

// The segment icons are coloured by _kind, so setKind has to call this after changing it.
void SearchStockDialog::_restyle() {
  const QString accent = PqColors::accent().name();
  const QString segment =
      QStringLiteral(
          "QPushButton { background: transparent; border: 1px solid %1;"
          " border-radius: 10px; padding: 9px 4px; color: %2; font-size: %4px; }"
          "QPushButton:checked { background: rgba(33,150,243,0.14); border: 1.5px solid %3;"
          " color: %3; font-weight: 600; }")
          .arg(PqColors::border().name(), PqColors::textSecondary().name(), accent)
          .arg(qRound(14 * kFontScale));
  for (auto *b : {_stocksButton, _futuresButton}) setStyleSheetIfChanged(b, segment);
  _stocksButton->setIcon(pqIcon(PqIconName::lineChart, _kind == Kind::stocks
                                                           ? PqColors::accent()
                                                           : PqColors::textSecondary()));
  _futuresButton->setIcon(pqIcon(PqIconName::candlestick, _kind == Kind::futures
                                                              ? PqColors::accent()
                                                              : PqColors::textSecondary()));
  // The close button is not kept in a member and is found by the object name given in the
  // constructor; the two names must match.
  if (auto *close = findChild<QToolButton *>(QStringLiteral("searchClose"))) {
    close->setIcon(pqIcon(PqIconName::close, PqColors::textPrimary()));
    close->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 18px; }"
                       "QToolButton:hover { background: palette(midlight); }"));
  }
}

void SearchStockDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), PqColors::bgDark());
  p.setPen(QPen(PqColors::border(), 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the one-pixel line on pixel centres. The bottom edge is drawn below
  // the window, as in the mask, so no line shows there.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, kRadius), kRadius, kRadius);
  QColor grip = PqColors::textMuted();
  grip.setAlphaF(0.6);
  p.setPen(Qt::NoPen);
  p.setBrush(grip);
  p.drawRoundedRect(QRectF(width() / 2.0 - 20, 10, 40, 4), 2, 2);
}

void SearchStockDialog::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && event->position().y() < kGripZone) {
    _dragging = true;
    return;
  }
  QDialog::mousePressEvent(event);
}

void SearchStockDialog::mouseMoveEvent(QMouseEvent *event) {
  if (!_dragging || !_host) {
    QDialog::mouseMoveEvent(event);
    return;
  }
  const QRect host(_host->mapToGlobal(QPoint(0, 0)), _host->size());
  // The height is the distance from the pointer to the host's bottom: with the bottom at 1099, a
  // height of 1000 and the pointer at 599, it is 0.5. qMax avoids dividing by zero.
  const double f = double(host.bottom() - event->globalPosition().y()) / qMax(1, host.height());
  // Dragging may go 0.2 below the smallest resting size, down to 0.3, so that the release can
  // detect a pull past 0.4.
  _fraction = qBound(kMinFraction - 0.2, f, kMaxFraction);
  _place();
}

void SearchStockDialog::mouseReleaseEvent(QMouseEvent *event) {
  if (!_dragging) {
    QDialog::mouseReleaseEvent(event);
    return;
  }
  _dragging = false;
  // Pulled well below its smallest size: put away, as a sheet dragged down.
  if (_fraction < kMinFraction - 0.1) {
    reject();
    return;
  }
  // A release between 0.4 and 0.5 springs back to 0.5.
  _fraction = qBound(kMinFraction, _fraction, kMaxFraction);
  _place();
}

}  // namespace pq
