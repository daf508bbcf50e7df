#include "ui/home/watchlist_view.h"

#include "ui/home/stock_tile.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_empty_state.h"
#include "ui/widgets/pq_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace pq {
namespace {

constexpr int kSide = 16;
constexpr int kHeaderHeight = 36;

int heightFor(QWidget *w, int width) {
  return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

}  // namespace

WatchlistView::WatchlistView(QWidget *top, QWidget *parent)
    : QScrollArea(parent),
      _content(new QWidget),
      _top(top),
      _header(new QWidget(_content)),
      _headerLabel(new QLabel(_header)),
      _editChip(new QPushButton(_header)),
      _empty(new PqEmptyState(emptyText, pqIcon(PqIconName::star, Qt::black), _content)) {
  setObjectName(QStringLiteral("watchlistView"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  viewport()->setAutoFillBackground(false);
  _content->setAutoFillBackground(false);
  _content->installEventFilter(this);
  setWidget(_content);
  if (_top) _top->setParent(_content);

  auto *row = new QHBoxLayout(_header);
  row->setContentsMargins(4, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new PqIconView(
      PqIconName::list, 18, [] { return PqColors::accent(); }, _header));
  _headerLabel->setObjectName(QStringLiteral("watchlistHeader"));
  _headerLabel->setProperty(kTextStyleProperty, "titleMedium");
  row->addWidget(_headerLabel, 1);
  _editChip->setObjectName(QStringLiteral("watchlistEdit"));
  _editChip->setCursor(Qt::PointingHandCursor);
  connect(_editChip, &QPushButton::clicked, this, &WatchlistView::editToggled);
  row->addWidget(_editChip);
  _empty->setObjectName(QStringLiteral("watchlistEmpty"));
  _styleEditChip();
  setStocks({});
}

void WatchlistView::_styleEditChip() {
  _editChip->setText(_editMode ? QStringLiteral("完成") : QStringLiteral("编辑"));
  const QString css = _editMode
                          ? QStringLiteral(
                                "QPushButton { border: 1px solid %1; border-radius: 14px;"
                                " background: rgba(33,150,243,0.15); color: %1;"
                                " padding: 3px 14px; font-size: %2px; font-weight: 600; }")
                                .arg(PqColors::accent().name())
                                .arg(qRound(13 * kFontScale))
                          : QStringLiteral(
                                "QPushButton { border: 1px solid palette(mid); border-radius: 14px;"
                                " background: transparent; color: palette(window-text);"
                                " padding: 3px 14px; font-size: %1px; }"
                                "QPushButton:hover { background: palette(midlight); }")
                                .arg(qRound(13 * kFontScale));
  setStyleSheetIfChanged(_editChip, css);
}

StockTile *WatchlistView::tile(const QString &code) const {
  for (auto *t : _tiles)
    if (t->stock().code == code) return t;
  return nullptr;
}

void WatchlistView::setStocks(const std::vector<WatchStock> &stocks) {
  std::vector<StockTile *> next;
  next.reserve(stocks.size());
  bool sameOrder = stocks.size() == _tiles.size();
  for (size_t i = 0; i < stocks.size(); ++i) {
    StockTile *t = nullptr;
    if (sameOrder && _tiles[i]->stock().code == stocks[i].code) {
      t = _tiles[i];
    } else {
      sameOrder = false;
      t = tile(stocks[i].code);
      // The same code twice keeps one tile per entry.
      if (t && std::find(next.begin(), next.end(), t) != next.end()) t = nullptr;
    }
    if (t) {
      t->setStock(stocks[i]);
    } else {
      t = new StockTile(stocks[i], _content);
      t->installEventFilter(this);
      t->setEditMode(_editMode);
      const QString code = stocks[i].code;
      connect(t, &StockTile::tapped, this, [this, code] { Q_EMIT tileTapped(code); });
      connect(t, &StockTile::pinClicked, this, [this, code] { Q_EMIT pinRequested(code); });
      connect(t, &StockTile::deleteClicked, this, [this, code] { Q_EMIT deleteRequested(code); });
      t->show();
    }
    next.push_back(t);
  }
  if (sameOrder && next.size() == _tiles.size()) return;  // quotes only: tiles repaint themselves

  // The list changed under a drag: the place it was heading for is gone.
  _drag.reset();
  for (auto *old : _tiles) {
    if (std::find(next.begin(), next.end(), old) != next.end()) continue;
    old->hide();
    old->deleteLater();
  }
  _tiles = std::move(next);
  _headerLabel->setText(QStringLiteral("我的收藏 (%1)").arg(_tiles.size()));
  relayout();
}

void WatchlistView::setEditMode(bool on) {
  if (_editMode == on) return;
  if (!on && _drag) _endDrag(false);
  _editMode = on;
  for (auto *t : _tiles) t->setEditMode(on);
  _styleEditChip();
}

WatchlistView::Column WatchlistView::columnOf(int width) {
  const int w = qMax(0, qMin(kMaxContentWidth, width - 2 * kSide));
  return {(width - w) / 2, w};
}

int WatchlistView::_pitch() const {
  return StockTile::kHeight + kSpacing;
}

void WatchlistView::relayout() {
  const int w = _content->width();
  // Centred and as wide as the view allows: the space kept below the last
  // tile lets any tile scroll clear of the "+" button at the lower right.
  const Column column = columnOf(w);
  _columnWidth = column.width;
  _columnX = column.x;
  int y = 12;
  if (_top && !_top->isHidden()) {
    const int h = heightFor(_top, _columnWidth);
    _top->setGeometry(_columnX, y, _columnWidth, h);
    y += h + 12;
  }
  const bool empty = _tiles.empty();
  _header->setVisible(!empty);
  _empty->setVisible(empty);
  if (empty) {
    // Fills what is left of the view, so an empty list does not scroll.
    const int h = qMax(220, viewport()->height() - y - kEndSpace);
    _empty->setGeometry(_columnX, y, _columnWidth, h);
    y += h;
  } else {
    _header->setGeometry(_columnX, y, _columnWidth, kHeaderHeight);
    y += kHeaderHeight + 6;
    _tilesTop = y;
    // Under a drag the others close up around the place it would drop into.
    int slot = 0;
    for (int i = 0; i < int(_tiles.size()); ++i) {
      StockTile *t = _tiles[size_t(i)];
      if (_drag && t == _drag->tile) continue;
      if (_drag && slot == _drag->target) ++slot;
      t->setGeometry(_columnX, y + slot * _pitch(), _columnWidth, StockTile::kHeight);
      ++slot;
    }
    if (_drag)
      _drag->tile->setGeometry(_columnX, _drag->tile->y(), _columnWidth, StockTile::kHeight);
    y += int(_tiles.size()) * _pitch();
  }
  const int total = y + kEndSpace;
  if (_content->minimumHeight() != total) _content->setMinimumHeight(total);
}

bool WatchlistView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _content) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) relayout();
    return false;
  }
  if (auto *t = qobject_cast<StockTile *>(watched)) return _dragEvent(t, event);
  return QScrollArea::eventFilter(watched, event);
}

bool WatchlistView::_dragEvent(StockTile *tile, QEvent *event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto *e = static_cast<QMouseEvent *>(event);
      if (!_editMode || e->button() != Qt::LeftButton ||
          !tile->handleRect().contains(e->position().toPoint()))
        return false;
      const auto at = std::find(_tiles.begin(), _tiles.end(), tile);
      if (at == _tiles.end()) return false;
      const int from = int(at - _tiles.begin());
      _drag = Drag{tile, from, from, int(e->position().y())};
      tile->raise();
      tile->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      if (!_drag || _drag->tile != tile) return false;
      auto *e = static_cast<QMouseEvent *>(event);
      const int n = int(_tiles.size());
      const int lastTop = _tilesTop + (n - 1) * _pitch();
      const int y = std::clamp(tile->mapTo(_content, e->position().toPoint()).y() - _drag->grabY,
                               _tilesTop, lastTop);
      tile->move(tile->x(), y);
      const int target = std::clamp(int(std::lround(double(y - _tilesTop) / _pitch())), 0, n - 1);
      if (target != _drag->target) {
        _drag->target = target;
        relayout();
      }
      // Near an edge of the view the list scrolls along.
      const int inView = tile->mapTo(viewport(), e->position().toPoint()).y();
      QScrollBar *bar = verticalScrollBar();
      if (inView < 40) bar->setValue(bar->value() - 12);
      if (inView > viewport()->height() - 40) bar->setValue(bar->value() + 12);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!_drag || _drag->tile != tile) return false;
      _endDrag(true);
      return true;
    }
    case QEvent::Enter:
    case QEvent::HoverMove:
      // The handle shows that it can be grabbed.
      if (_editMode && !_drag) {
        const QPoint p = tile->mapFromGlobal(QCursor::pos());
        tile->setCursor(tile->handleRect().contains(p) ? Qt::OpenHandCursor : Qt::ArrowCursor);
      }
      return false;
    default:
      return false;
  }
}

void WatchlistView::_endDrag(bool drop) {
  if (!_drag) return;
  const Drag d = *_drag;
  _drag.reset();
  if (d.tile) d.tile->setCursor(_editMode ? Qt::OpenHandCursor : Qt::PointingHandCursor);
  relayout();
  if (drop && d.target != d.from) Q_EMIT reorderRequested(d.from, d.target);
}

}  // namespace pq
