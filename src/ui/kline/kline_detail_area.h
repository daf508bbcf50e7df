#pragma once

#include "ui/kline/kline_chart_slot.h"
#include "wire/util/listener_remover.h"

#include <QWidget>

#include <array>
#include <functional>

class QScrollArea;
class QToolButton;

namespace pq {

class KLineDetailSummary;
class KLineSplitDivider;
class KLineStockProfileStrip;

// The area under the charts, folded or unfolded. Folded it is one line: the
// summary of each chart's strategy section (one, or two side by side) and
// the button that unfolds it. Unfolded, a handle above that line shares the
// height with the charts when dragged, and under it follow the profile strip
// and the strategy sections, scrolling when taller than the area. The
// screen decides the height (setFixedHeight) from the sizes given here.
class KLineDetailArea : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBarHeight = 34;
  // The least height of the sections shown while unfolded.
  static constexpr int kLeastBody = 64;

  explicit KLineDetailArea(QWidget *parent = nullptr);

  KLineDetailSection *section(KLineChartRole chart) const {
    return _sections[static_cast<std::size_t>(chart)];
  }
  KLineDetailSummary *summary(KLineChartRole chart) const {
    return _summaries[static_cast<std::size_t>(chart)];
  }
  KLineStockProfileStrip *profileStrip() const { return _profileStrip; }
  QScrollArea *scrollArea() const { return _scroll; }
  KLineSplitDivider *handle() const { return _handle; }
  QToolButton *toggle() const { return _toggle; }

  void setExpanded(bool expanded);
  bool expanded() const { return _expanded; }
  // The second chart's section and summary beside the main one's.
  void setSideBySide(bool sideBySide);
  // Whether the profile strip has something to show (shown only unfolded).
  void setProfileShown(bool shown);

  int collapsedHeight() const { return kBarHeight; }
  // Unfolded, as tall as everything in it wants.
  int naturalExpandedHeight() const;
  int leastExpandedHeight() const;

  // The unfold button was pressed; the screen keeps and saves the state.
  std::function<void(bool expanded)> onToggled;
  // The sections were rebuilt: their natural height may have changed.
  std::function<void()> onContentChanged;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _showParts();
  void _sync();

  std::array<KLineDetailSection *, 2> _sections{};
  std::array<KLineDetailSummary *, 2> _summaries{};
  KLineSplitDivider *_handle;
  QWidget *_bar;
  QWidget *_barDivider;
  QToolButton *_toggle;
  KLineStockProfileStrip *_profileStrip;
  QScrollArea *_scroll;
  QWidget *_sectionsDivider;
  bool _expanded = false;
  bool _sideBySide = false;
  bool _profileShown = false;
  ListenerRemover _themeListener;
};

}  // namespace pq
