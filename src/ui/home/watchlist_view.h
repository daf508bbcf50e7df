#pragma once

#include "data/watchlist/watch_stock.h"

#include <QScrollArea>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace pq {

class PqEmptyState;
class StockTile;

// The scrolling body of the home screen: the card given to it at the top,
// then the watchlist header ("我的收藏 (N)" and the edit chip) and one tile
// per entry, or the empty state when there are none. In edit mode a tile's
// handle drags it to a new place; the view only reports the move.
class WatchlistView : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 8;
  static constexpr int kEndSpace = 80;  // below the last tile, clear of the "+" button
  static constexpr int kMaxContentWidth = 960;
  static inline const QString emptyText = QStringLiteral("还没有收藏股票\n点击右下角 + 添加");

  // The centred column the view's content keeps to in `width`; the index
  // strip above the list lines its cards up with it.
  struct Column {
    int x = 0;
    int width = 0;
  };
  static Column columnOf(int width);

  // `top` (may be hidden) is shown above everything and owned by the view.
  explicit WatchlistView(QWidget *top, QWidget *parent = nullptr);

  // Tiles are kept per code, so a quote update repaints without rebuilding.
  void setStocks(const std::vector<WatchStock> &stocks);
  bool editMode() const { return _editMode; }
  void setEditMode(bool on);

  StockTile *tile(const QString &code) const;
  const std::vector<StockTile *> &tiles() const { return _tiles; }
  QLabel *headerLabel() const { return _headerLabel; }
  QPushButton *editChip() const { return _editChip; }
  PqEmptyState *emptyState() const { return _empty; }
  bool isDragging() const { return _drag.has_value(); }
  // Places everything again (after the top card changed its height).
  void relayout();

 Q_SIGNALS:
  void tileTapped(const QString &code);
  void pinRequested(const QString &code);
  void deleteRequested(const QString &code);
  void reorderRequested(int from, int to);
  void editToggled();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct Drag {
    StockTile *tile = nullptr;
    int from = 0;
    int target = 0;
    int grabY = 0;
  };

  void _styleEditChip();
  int _pitch() const;
  bool _dragEvent(StockTile *tile, QEvent *event);
  void _endDrag(bool drop);

  QWidget *_content;
  QWidget *_top;
  QWidget *_header;
  QLabel *_headerLabel;
  QPushButton *_editChip;
  PqEmptyState *_empty;
  std::vector<StockTile *> _tiles;
  bool _editMode = false;
  std::optional<Drag> _drag;
  int _tilesTop = 0;  // y of the first tile in the content
  int _columnX = 0;
  int _columnWidth = 0;
};

}  // namespace pq
