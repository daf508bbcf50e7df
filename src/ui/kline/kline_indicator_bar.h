#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QToolButton;

namespace pq {

class KLineController;

// The switches of one chart as a row of chips: strokes, pivots, gaps, the
// alert dialog, grid prices, the neighbouring levels' strokes (only where the
// chart's level has such a neighbour), then the moving averages with their
// line colours. Follows the controller's switches on every sync().
class KLineIndicatorBar : public QWidget {
  Q_OBJECT
 public:
  static const std::vector<int> &maPeriods();

  // `level` gives the chart's structure level ("0".."3"); `hasAlerts` whether
  // the code has an alert; `onAlerts` opens the alert dialog; `changed` runs
  // after a chip changed the chart.
  KLineIndicatorBar(std::function<QString()> level, std::function<bool()> hasAlerts,
                    std::function<void()> onAlerts, std::function<void()> changed,
                    QWidget *parent = nullptr);

  // The controller whose switches the chips show and change; none hides the
  // chips' effect (the second chart's bar between two dual views).
  void setController(KLineController *controller);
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
  QHBoxLayout *_row;
  std::vector<QToolButton *> _chips;
  std::vector<QToolButton *> _maChips;
  QWidget *_separator = nullptr;
  std::optional<bool> _dotsLight;  // the theme the MA dots were drawn for
};

// The look of a chip or tab: bold blue on light blue while on, plain
// otherwise. Shared by the period tabs and the chips.
void styleKLineChip(QToolButton *button, bool on, bool bold = false);

}  // namespace pq
