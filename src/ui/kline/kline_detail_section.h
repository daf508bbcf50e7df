#pragma once

#include "wire/models/kline_chan.h"
#include "wire/util/listener_remover.h"

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QVBoxLayout;

namespace pq {

class KLineController;

// The grid hint of a snapshot: its `wght` when that is a non-empty text,
// without a leading part of at most 2 characters and its "." ("1.xxx" ->
// "xxx"); none for anything else (absent, an object, an empty text).
std::optional<QString> gridHintText(const ChanGridPayload &wght);

// Of `opportunities`, the one with the latest trigger time; the earlier one
// in the list on equal times; one without a time counts as earliest.
std::optional<ChanSignalOpportunity> latestOpportunity(
    const QList<ChanSignalOpportunity> &opportunities);

// The status line under the strategy counts.
QString strategyStatusText(int strategyCount, bool resultsDiffer);

// What the strategy and opportunity section shows for one snapshot and the
// screen's chosen strategy id.
struct DetailSectionModel {
  QList<ChanSignalStrategyDescriptor> strategies;
  QString resolvedId;  // empty when no strategy has a result
  std::optional<ChanSignalStrategyDescriptor> descriptor;
  std::optional<ChanSignalStrategyLevelData> result;
  bool resultsDiffer = false;
  int confirmedCount = 0;  // of the result's signals
  int candidateCount = 0;  // every other status
  std::optional<ChanSignalOpportunity> opportunity;
  std::optional<QString> gridHint;

  static DetailSectionModel build(const std::optional<ChanData> &snapshot,
                                  const QString &signalStrategyId);
  bool operator==(const DetailSectionModel &) const = default;
};

// The strategy's counts as the section and its folded line show them, in
// this order: "图上 N", "当前 N", "候选 N", "确认 N", each in its colour. The
// model has a result.
struct StrategyCount {
  QString text;
  QColor colour;
};
std::array<StrategyCount, 4> strategyCounts(const DetailSectionModel &model);

// The strategy and opportunity section of one chart, in this order: the
// optional period label; "提醒策略" with a drop-down when the snapshot offers
// more than one strategy; the framed "当前策略：" box with the counts and the
// status; "结构机会" with the latest current opportunity (a click opens the
// opportunity sheet); "网格提示". Rebuilt only when what it shows changes.
class KLineDetailSection : public QWidget {
  Q_OBJECT
 public:
  explicit KLineDetailSection(QWidget *parent = nullptr);

  // Shown first (e.g. the period in the side-by-side dual view); none hides it.
  void setPeriodLabel(const std::optional<QString> &label);
  // `snapshot`: the controller's current snapshot; `signalStrategyId`: the
  // screen's chosen strategy (resolved against the snapshot).
  void setSnapshot(const std::optional<ChanData> &snapshot, const QString &signalStrategyId);
  // Follows the controller's snapshot from now on (every change of it),
  // reading the chosen id from `signalStrategyId`. The controller must
  // outlive the section.
  void follow(KLineController &controller, std::function<QString()> signalStrategyId);

  const DetailSectionModel &model() const { return _model; }
  const std::optional<QString> &periodLabel() const { return _periodLabel; }
  // The snapshot last given, for _onSignalStrategyChanged.
  const std::optional<ChanData> &snapshot() const { return _snapshot; }

 Q_SIGNALS:
  // The trader chose another strategy in the drop-down: call
  // `_onSignalStrategyChanged(id, snapshot())`.
  void strategyChosen(const QString &id);
  // What the section shows changed (model(), the period label).
  void modelChanged();
  // The opportunity sheet opened (the screen watches it close).
  void sheetOpened(QWidget *sheet);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void _rebuild();
  QWidget *_strategyBox();

  std::optional<QString> _periodLabel;
  std::optional<ChanData> _snapshot;
  QString _signalStrategyId;
  DetailSectionModel _model;
  bool _built = false;
  QVBoxLayout *_column;
  QComboBox *_strategyCombo = nullptr;
  ListenerRemover _controllerListener;
  ListenerRemover _themeListener;
};

// The opportunity sheet: heading (period + short label + " · " + "已确认" or
// "候选观察", red for buy, green for sell), the title, "触发价 … · 失效参考 …",
// "确认参考级别：" when given, "• " reasons and the closing remark. A sheet at
// the bottom of `context`'s window; closes on a click outside or Escape and
// deletes itself.
class OpportunitySheet : public QDialog {
  Q_OBJECT
 public:
  OpportunitySheet(QWidget *parent, const ChanSignalOpportunity &opportunity);

  // The texts shown, top to bottom.
  QStringList lines() const { return _lines; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  QStringList _lines;
};

OpportunitySheet *showOpportunityDetail(QWidget *context, const ChanSignalOpportunity &opportunity);

}  // namespace pq
