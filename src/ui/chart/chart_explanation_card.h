#pragma once

#include "chart/chart_explanation.h"

#include <QFrame>

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pq {

// The card that explains one structure of the chart: a transient hover card
// that lets the pointer through, or a pinned one with a close button.
class ChartExplanationCard : public QFrame {
  Q_OBJECT
 public:
  explicit ChartExplanationCard(QWidget *parent = nullptr);

  // Rebuilds the content (and the look of the current theme).
  void show(const ChartExplanationContent &content, bool pinned);
  bool pinned() const { return _pinned; }
  // Width and position inside a chart whose plot is `plotWidth` wide and
  // whose view is `viewHeight` high, next to `anchor`.
  void place(QPointF anchor, double plotWidth, double viewHeight);

  std::function<void()> onClose;

  static int cardWidth(double plotWidth);
  static QPoint cardPosition(QPointF anchor, double plotWidth, double viewHeight);
  static int maxHeight(double viewHeight);

 private:
  void _clearContent();

  bool _pinned = false;
  QScrollArea *_scroll;
  QWidget *_body;
  QVBoxLayout *_content;
  QToolButton *_close;
};

}  // namespace pq
