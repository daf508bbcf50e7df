#include "ui/widgets/pq_flow_layout.h"

#include <QSpacerItem>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace pq {

PqFlowLayout::PqFlowLayout(QWidget *parent, int spacing, int lineSpacing)
    : QLayout(parent), _lineSpacing(lineSpacing) {
  setSpacing(spacing);
  setContentsMargins(0, 0, 0, 0);
}

PqFlowLayout::~PqFlowLayout() {
  while (QLayoutItem *item = takeAt(0)) delete item;
}

void PqFlowLayout::addGap(int width) {
  addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

void PqFlowLayout::keepWithNext(QWidget *widget) {
  _keptWithNext.append(widget);
  invalidate();
}

void PqFlowLayout::addItem(QLayoutItem *item) {
  _items.append(item);
  invalidate();
}

int PqFlowLayout::count() const {
  return int(_items.size());
}

QLayoutItem *PqFlowLayout::itemAt(int index) const {
  return _items.value(index);
}

QLayoutItem *PqFlowLayout::takeAt(int index) {
  if (index < 0 || index >= _items.size()) return nullptr;
  QLayoutItem *item = _items.takeAt(index);
  invalidate();
  return item;
}

void PqFlowLayout::invalidate() {
  _cachedWidth = -1;
  QLayout::invalidate();
}

int PqFlowLayout::heightForWidth(int width) const {
  if (width != _cachedWidth) {
    _cachedHeight = _place(QRect(0, 0, width, 0), false);
    _cachedWidth = width;
  }
  return _cachedHeight;
}

QSize PqFlowLayout::sizeHint() const {
  // All on one line.
  const QMargins m = contentsMargins();
  int width = 0;
  int height = 0;
  bool first = true;
  int gap = 0;
  for (QLayoutItem *item : _items) {
    // A spacer counts as empty: it is a gap, not an item.
    if (item->spacerItem()) {
      if (!first) gap += item->sizeHint().width();
      continue;
    }
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += (first ? 0 : spacing() + gap) + hint.width();
    height = std::max(height, hint.height());
    first = false;
    gap = 0;
  }
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize PqFlowLayout::minimumSize() const {
  // As narrow as the widest item that cannot shrink; the height follows
  // the width (heightForWidth).
  const QMargins m = contentsMargins();
  int width = 0;
  int height = 0;
  for (QLayoutItem *item : _items) {
    if (item->isEmpty() || item->spacerItem()) continue;
    width = std::max(width, item->minimumSize().width());
    height = std::max(height, item->minimumSize().height());
  }
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void PqFlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  _place(rect, true);
}

int PqFlowLayout::_place(const QRect &rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int lineWidth = std::max(1, area.width());
  struct Placed {
    QLayoutItem *item;
    int x, width, height;
  };
  std::vector<Placed> line;
  int y = area.top();
  int x = area.left();
  int lineHeight = 0;
  int gap = 0;
  bool placed = false;
  const auto flush = [&] {
    if (line.empty()) return;
    if (apply)
      for (const Placed &p : line)
        p.item->setGeometry(QRect(p.x, y + (lineHeight - p.height) / 2, p.width, p.height));
    y += lineHeight + _lineSpacing;
    placed = true;
    line.clear();
    x = area.left();
    lineHeight = 0;
    gap = 0;
  };
  const auto sizeOf = [](QLayoutItem *item) {
    return item->sizeHint().expandedTo(item->minimumSize());
  };
  const auto widthOf = [&](QLayoutItem *item) { return std::min(sizeOf(item).width(), lineWidth); };
  for (qsizetype i = 0; i < _items.size(); ++i) {
    QLayoutItem *item = _items[i];
    if (item->spacerItem()) {
      if (!line.empty()) gap += item->sizeHint().width();
      continue;
    }
    if (item->isEmpty()) continue;
    const int width = widthOf(item);
    // What has to fit on this line with the item: the next shown item too,
    // for one kept with it.
    int needed = width;
    if (item->widget() && _keptWithNext.contains(item->widget())) {
      int between = 0;
      for (qsizetype j = i + 1; j < _items.size(); ++j) {
        if (_items[j]->spacerItem()) {
          between += _items[j]->sizeHint().width();
        } else if (!_items[j]->isEmpty()) {
          needed += spacing() + between + widthOf(_items[j]);
          break;
        }
      }
    }
    if (!line.empty() && x + spacing() + gap + needed > area.left() + lineWidth) flush();
    if (!line.empty()) x += spacing() + gap;
    gap = 0;
    const int height =
        item->hasHeightForWidth() ? item->heightForWidth(width) : sizeOf(item).height();
    line.push_back({item, x, width, height});
    x += width;
    lineHeight = std::max(lineHeight, height);
  }
  flush();
  const int used = placed ? y - _lineSpacing - area.top() : 0;
  const QMargins m = contentsMargins();
  return used + m.top() + m.bottom();
}

}  // namespace pq
