#pragma once

#include <QLayout>
#include <QList>

namespace pq {

// Items left to right in the order added, wrapping onto further lines when
// the width runs out, as words do: each line as tall as its tallest item,
// the items centred on it. Nothing is squeezed below its size hint unless it
// is wider than a whole line, when it gets the line's width. A gap (addGap)
// parts two groups and is dropped at the start of a line; a widget kept with
// the next (a separator before its group) never ends a line. Hidden widgets
// take no room.
class PqFlowLayout : public QLayout {
 public:
  explicit PqFlowLayout(QWidget *parent = nullptr, int spacing = 4, int lineSpacing = 2);
  ~PqFlowLayout() override;

  void addGap(int width);
  // `widget`, already added, moves onto the next line with the item after it.
  void keepWithNext(QWidget *widget);

  void addItem(QLayoutItem *item) override;
  int count() const override;
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;
  void invalidate() override;

 private:
  // Lays the items out in `rect` (moving them only when `apply`); the
  // height they take.
  int _place(const QRect &rect, bool apply) const;

  QList<QLayoutItem *> _items;
  QList<QWidget *> _keptWithNext;
  int _lineSpacing;
  mutable int _cachedWidth = -1;
  mutable int _cachedHeight = 0;
};

}  // namespace pq
