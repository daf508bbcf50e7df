#pragma once

#include "chart/intraday_controller.h"
#include "chart/kline_controller.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QToolButton;

namespace pq {

class IntradayChart;
class KLineBarOverlay;
class KLineChart;
class KLineChartPanel;
class KLineDetailSection;
class KLineDetailSummary;
class KLineIndicatorBar;

// Which chart of the K-line screen: the main one, or the second one of the
// dual view.
enum class KLineChartRole { main, secondary };

// The other chart of the two.
constexpr KLineChartRole otherChart(KLineChartRole role) {
  return role == KLineChartRole::main ? KLineChartRole::secondary : KLineChartRole::main;
}

// One chart of the K-line screen: its controller and period, where its data
// stands, and the widgets that show it. The screen holds one per chart and
// hands it to the operations that act on that chart.
struct KLineChartSlot {
  explicit KLineChartSlot(KLineChartRole role) : role(role), loading(isMain()) {}

  bool isMain() const { return role == KLineChartRole::main; }

  KLineChartRole role;
  // The main chart's always; the second chart's while the dual view is on.
  std::unique_ptr<KLineController> controller;
  QString period;
  // A tapped tab: shown as selected at once, applied after the next frame.
  std::optional<QString> pendingPeriod;
  int periodChangeSeq = 0;         // the last tap; an earlier tap's frame does nothing
  std::int64_t lastRevision = -1;  // the store revision last handed to the controller
  bool loading;
  // The store lost records of the level that could not be read and waits
  // for the resync; the chart is covered until whole data arrive.
  bool dataError = false;
  int loadSeq = 0;  // the last futures query; only it ends the wait

  // 分时 in place of the period (only the main chart offers it); `period`
  // stays the K-line period last shown, which F5 goes back to.
  bool intraday = false;
  std::unique_ptr<IntradayController> intradayController;  // made when first shown
  std::int64_t intradayRevision = -1;  // the 1-minute level's store revision last handed over

  KLineChartPanel *panel = nullptr;
  KLineChart *chart = nullptr;
  IntradayChart *intradayChart = nullptr;
  QToolButton *intradayTab = nullptr;
  QPointer<KLineBarOverlay> barOverlay;  // reads the controller, so goes with it
  KLineIndicatorBar *indicators = nullptr;
  KLineDetailSection *detail = nullptr;
  KLineDetailSummary *summary = nullptr;  // the section in one line, folded
  std::vector<QToolButton *> periodButtons;
};

}  // namespace pq
