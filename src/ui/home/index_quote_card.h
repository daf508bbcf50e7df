#pragma once

#include "data/watchlist/watch_stock.h"
#include "ui/widgets/pq_card.h"

#include <QColor>
#include <QString>

#include <optional>

namespace pq {

// One index of the home screen's strip: its name, its value, and the change
// and percent from the previous close, in the rise or fall colour; "--"
// while no quote is known. The whole card is a button (its `tapped`).
class IndexQuoteCard : public PqCard {
  Q_OBJECT
 public:
  static constexpr int kHeight = 58;
  static inline const QString noQuoteText = QStringLiteral("--");

  IndexQuoteCard(QString code, QString name, QWidget *parent = nullptr);

  const QString &code() const { return _code; }
  const QString &name() const { return _name; }
  void setQuote(std::optional<WatchStock> quote);
  const std::optional<WatchStock> &quote() const { return _quote; }

  // What the card shows: "3245.67" and "+12.34  +0.38%" in the colour of
  // the change; "--" alone while no quote is known.
  QString valueText() const;
  QString changeText() const;
  QColor valueColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  bool _known() const { return _quote && _quote->price > 0; }

  QString _code;
  QString _name;
  std::optional<WatchStock> _quote;
};

}  // namespace pq
