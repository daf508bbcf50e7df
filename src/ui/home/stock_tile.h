#pragma once

#include "data/watchlist/watch_stock.h"

#include <QWidget>

class QToolButton;

namespace pq {

// One watchlist entry of the home screen: kind and pin chips, name and code,
// and the price with its change (or, in edit mode, a drag handle and the pin
// and delete buttons). Drawn in one paint, so a quote refresh of the whole
// list costs little.
class StockTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 68;
  static constexpr int kRadius = 12;

  explicit StockTile(const WatchStock &stock, QWidget *parent = nullptr);

  const WatchStock &stock() const { return _stock; }
  // Repaints only when something shown changed.
  void setStock(const WatchStock &stock);
  bool editMode() const { return _editMode; }
  void setEditMode(bool on);

  QToolButton *pinButton() const { return _pin; }
  QToolButton *deleteButton() const { return _delete; }
  // Where a drag starts, in edit mode; empty otherwise.
  QRect handleRect() const;

  // What the tile shows, as text.
  QString titleText() const;   // the name, or the code without one
  QString priceText() const;   // "暂无行情" without a price
  QString changeText() const;  // "+1.20 (+0.85%)"; empty without a price
  QColor priceColor() const;

 Q_SIGNALS:
  void tapped();
  void pinClicked();
  void deleteClicked();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void _placeButtons();
  void _refreshButtons();

  WatchStock _stock;
  bool _editMode = false;
  bool _pressed = false;
  bool _hovered = false;
  QToolButton *_pin;
  QToolButton *_delete;
};

}  // namespace pq
