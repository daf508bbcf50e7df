#pragma once

#include "wire/util/listener_remover.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace pq {

class ChartExplanationCard;
class KLineChart;
class KLineController;
class PqFlowLayout;
class PqSpinner;

// One chart with what floats over it: the bar overlay (top left), the jump
// to the newest bar and the help button (top right), the navigation buttons
// (bottom centre) and the sub-indicator chip (bottom right); a waiting text
// replaces the chart while it loads. Above the chart, the header: one flow
// row (the period tabs, the indicator chips, the day quote) that wraps when
// narrow, and an optional control at its top right.
class KLineChartPanel : public QWidget {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<bool()> navExpanded;  // shared by the panels of one screen
    std::function<void()> toggleNav;
    std::function<void()> help;
    std::function<void()> changed;  // a button changed the chart
  };

  KLineChartPanel(Hooks hooks, QWidget *parent = nullptr);

  // The header above the chart, and the flow row inside it.
  QWidget *header() const { return _header; }
  PqFlowLayout *headerRow() const { return _headerRow; }
  // Beside the flow row, at the header's top right (owned by the panel).
  void setHeaderTrailing(QWidget *widget);
  // The header's own height at `width`, whatever height it was given.
  int headerHeightForWidth(int width) const;
  QWidget *chartArea() const { return _area; }
  // The chart the panel shows (owned by the panel from now on); none to
  // show nothing.
  void setChart(KLineChart *chart, KLineController *controller);
  KLineChart *chart() const { return _chartAlive ? _chart : nullptr; }
  // Shows `view` (the 分时 view, owned by the panel from now on) in place of
  // the chart, without the chart's bar read-out and its scroll, zoom and
  // sub-indicator buttons; none to show the chart again.
  void setIntradayView(QWidget *view);
  QWidget *intradayView() const { return _intraday; }
  // Top left over the chart, shown as the widget decides.
  void setBarOverlay(QWidget *overlay);
  void setLoading(bool loading, const QString &text);
  bool isLoading() const;
  void sync();

  QToolButton *helpButton() const { return _help; }
  QToolButton *jumpButton() const { return _jump; }
  QToolButton *navToggle() const { return _navToggle; }
  QToolButton *subChip() const { return _subChip; }
  QWidget *navBar() const { return _nav; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _stepAsideFromCard();
  void _placeOverlays();
  // What floats over the K-line chart only: hidden with the 分时 view up.
  std::vector<QWidget *> _chartButtons() const;

  Hooks _hooks;
  QWidget *_header;
  QHBoxLayout *_headerBox;
  PqFlowLayout *_headerRow;
  QWidget *_area;
  KLineChart *_chart = nullptr;
  QPointer<QWidget> _chartAlive;  // the screen may delete the chart
  KLineController *_controller = nullptr;
  QPointer<QWidget> _barOverlay;
  QPointer<QWidget> _intraday;
  QWidget *_cover;
  PqSpinner *_spinner;
  QLabel *_coverText;
  QToolButton *_help;
  QToolButton *_jump;
  QWidget *_nav;
  QToolButton *_navToggle;
  std::vector<QToolButton *> _navButtons;
  QPointer<ChartExplanationCard> _card;
  QToolButton *_subChip;
};

}  // namespace pq
