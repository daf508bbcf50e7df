#pragma once

#include "chart/chart_hit_target.h"
#include "wire/models/kline_chan.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pq {

struct ChartExplanationField {
  QString label;
  QString value;
  bool operator==(const ChartExplanationField &) const = default;
};

// What an explanation card shows for one structure on the chart.
struct ChartExplanationContent {
  QString title;
  QString summary;
  std::vector<ChartExplanationField> fields;
  QStringList notes;
  std::optional<QString> footer;
};

// The card for a target: fractal, reason, stroke label, structure signal or
// pivot. Every text is fixed or comes from the server's records.
ChartExplanationContent buildChartExplanation(const ChartHitTarget &target,
                                              const std::vector<ChanBar> &bars);

// The short label of a reason code ("A3" -> "追溯"); empty for an unknown code.
QString reasonShortLabel(const QString &code);
QString structureFlagDefinition(const QString &flag);
QString reasonDefinition(const QString &code);

}  // namespace pq
