#pragma once

#include "data/quotes/quote_service.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace pq {

class IndexQuoteCard;

// The market at a glance above the watchlist: 上证指数, 深证成指 and 创业板指,
// each a card with its value and change; a tap on one asks for its chart.
// Laid out in the watchlist's column.
class IndexStrip : public QWidget {
  Q_OBJECT
 public:
  struct Index {
    QString code;  // server form: sh000001 is the index, sz000001 a bank
    QString name;
  };
  static const std::vector<Index> &indexes();
  static QStringList codes();

  explicit IndexStrip(QWidget *parent = nullptr);

  // The quotes by lower-cased code; an index without one shows "--".
  void setQuotes(const QuoteService::Quotes &quotes);
  // The cards take the column of a view `width` wide from the strip's left
  // edge: the watchlist's viewport, narrower than the strip by its scroll bar.
  void alignTo(int width);
  IndexQuoteCard *card(const QString &code) const;

 Q_SIGNALS:
  void indexTapped(const QString &code, const QString &name);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void _place();

  std::vector<IndexQuoteCard *> _cards;
  std::optional<int> _alignedWidth;
};

}  // namespace pq
