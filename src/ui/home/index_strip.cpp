#include "ui/home/index_strip.h"

#include "ui/home/index_quote_card.h"
#include "ui/home/watchlist_view.h"

namespace pq {
namespace {

constexpr int kGap = 8;
constexpr int kTop = 8;

}  // namespace

const std::vector<IndexStrip::Index> &IndexStrip::indexes() {
  static const std::vector<Index> list{
      {QStringLiteral("sh000001"), QStringLiteral("上证指数")},
      {QStringLiteral("sz399001"), QStringLiteral("深证成指")},
      {QStringLiteral("sz399006"), QStringLiteral("创业板指")},
  };
  return list;
}

QStringList IndexStrip::codes() {
  QStringList out;
  for (const Index &i : indexes()) out << i.code;
  return out;
}

IndexStrip::IndexStrip(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("indexStrip"));
  setFixedHeight(IndexQuoteCard::kHeight + kTop);
  for (const Index &i : indexes()) {
    auto *card = new IndexQuoteCard(i.code, i.name, this);
    connect(card, &IndexQuoteCard::tapped, this,
            [this, code = i.code, name = i.name] { Q_EMIT indexTapped(code, name); });
    _cards.push_back(card);
  }
}

void IndexStrip::setQuotes(const QuoteService::Quotes &quotes) {
  for (IndexQuoteCard *card : _cards) {
    const auto it = quotes.constFind(card->code());
    card->setQuote(it == quotes.constEnd() ? std::nullopt : std::optional<WatchStock>(*it));
  }
}

IndexQuoteCard *IndexStrip::card(const QString &code) const {
  for (IndexQuoteCard *c : _cards)
    if (c->code() == code) return c;
  return nullptr;
}

void IndexStrip::alignTo(int width) {
  if (_alignedWidth == width) return;
  _alignedWidth = width;
  _place();
}

void IndexStrip::resizeEvent(QResizeEvent *) {
  _place();
}

void IndexStrip::_place() {
  const int area = qMin(_alignedWidth.value_or(width()), width());
  const auto [left, column] = WatchlistView::columnOf(area);
  const int n = int(_cards.size());
  // Edges on whole pixels, the last card's right edge on the column's.
  for (int i = 0; i < n; ++i) {
    const int x0 = left + (column + kGap) * i / n;
    const int x1 = left + (column + kGap) * (i + 1) / n - kGap;
    _cards[std::size_t(i)]->setGeometry(x0, kTop, qMax(0, x1 - x0), IndexQuoteCard::kHeight);
  }
}

}  // namespace pq
