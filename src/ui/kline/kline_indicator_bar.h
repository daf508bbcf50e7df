#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class QToolButton;
class QWidget;

namespace pq {

class KLineController;
class PqFlowLayout;

// The switches of one chart as a row of chips: strokes, pivots, gaps, the
// alert dialog, grid prices, the neighbouring levels' strokes (only where the
// chart's level has such a neighbour), then the moving averages with their
// line colours. Follows the controller's switches on every sync(). The chips
// go into a flow row of the chart's header, after what is already there, so
// they wrap with the period tabs rather than scroll or be cut.
class KLineIndicatorBar : public QObject {
  Q_OBJECT
 public:
  static const std::vector<int> &maPeriods();

  // `level` gives the chart's structure level ("0".."3"); `hasAlerts` whether
  // the code has an alert; `onAlerts` opens the alert dialog; `changed` runs
  // after a chip changed the chart. `row` is installed on its widget, which
  // becomes the chips' parent.
  KLineIndicatorBar(PqFlowLayout *row, std::function<QString()> level,
                    std::function<bool()> hasAlerts, std::function<void()> onAlerts,
                    std::function<void()> changed);

  // The controller whose switches the chips show and change; none hides the
  // chips' effect (the second chart's bar between two dual views).
  void setController(KLineController *controller);
  // Off while the chart shows what the chips do not act on (the 分时 view).
  void setShown(bool shown);
  void sync();

  // The chip with this text, or nullptr ("笔", "大", "MA5" ...).
  QToolButton *chip(const QString &text) const;

 private:
  QToolButton *_addChip(const QString &text, std::function<void(KLineController &)> action);

  KLineController *_controller = nullptr;
  std::function<QString()> _level;
  std::function<bool()> _hasAlerts;
  std::function<void()> _onAlerts;
  std::function<void()> _changed;
  PqFlowLayout *_row;
  std::vector<QToolButton *> _chips;
  std::vector<QToolButton *> _maChips;
  QWidget *_separator = nullptr;
  bool _shown = true;
  std::optional<bool> _dotsLight;  // the theme the MA dots were drawn for
};

// The look of a chip or tab: bold blue on light blue while on, plain
// otherwise. Shared by the period tabs and the chips.
void styleKLineChip(QToolButton *button, bool on, bool bold = false);

}  // namespace pq
