#pragma once

#include <QColor>
#include <QString>

#include <boost/json/object.hpp>

namespace pq {

// One key price level of an AI result as the screen shows it.
struct AiLevelView {
  QString type;  // "Support", "Resistance", "BuyPoint", "SellPoint", "StopLoss" or the text given
  QString typeLabel;  // "支撑", "压力", ... or the type text itself
  QColor color;
  QString title;  // the label, or the type label followed by "位"
  double price = 0;
  QString detail;

  QString priceText() const;  // "1685.20 元"
};

// Reads a level map: each value under the first key present ("type" else
// "Type", ...), with the documented defaults.
AiLevelView aiLevelView(const boost::json::object &level);

// The summary as one paragraph: every run of line breaks becomes one space.
QString aiSummaryText(const QString &summary);

}  // namespace pq
