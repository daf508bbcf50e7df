#include "ui/home/index_quote_card.h"

#include "data/util/format.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_format.h"

#include <QPainter>

namespace pq {
namespace {

constexpr int kPad = 12;

QFont fontOf(qreal base, QFont::Weight weight) {
  return PqTextStyle{base * kFontScale, weight, 0}.font();
}

const QFont &nameFont() {
  static const QFont f = fontOf(12, QFont::Medium);
  return f;
}
const QFont &valueFont() {
  static const QFont f = fontOf(16, QFont::DemiBold);
  return f;
}
const QFont &changeFont() {
  static const QFont f = fontOf(12, QFont::Normal);
  return f;
}

}  // namespace

IndexQuoteCard::IndexQuoteCard(QString code, QString name, QWidget *parent)
    : PqCard(QMargins(), QMargins(), parent), _code(std::move(code)), _name(std::move(name)) {
  setObjectName(QStringLiteral("index-") + _code);
  setToolTip(_name + QStringLiteral(" ") + _code);
  setAccessibleName(_name);
  setFixedHeight(kHeight);
  setOnTap([] {});  // a button: its taps are the card's `tapped`
}

void IndexQuoteCard::setQuote(std::optional<WatchStock> quote) {
  if (quote == _quote) return;
  _quote = std::move(quote);
  update();
}

QString IndexQuoteCard::valueText() const {
  return _known() ? formatNumber(_quote->price) : noQuoteText;
}

QString IndexQuoteCard::changeText() const {
  if (!_known()) return {};
  return formatChange(_quote->change) + QStringLiteral("  ") + formatPercent(_quote->changePct);
}

QColor IndexQuoteCard::valueColor() const {
  return _known() ? stockColor(_quote->change) : PqColors::textMuted();
}

QSize IndexQuoteCard::sizeHint() const {
  return QSize(220, kHeight);
}

QSize IndexQuoteCard::minimumSizeHint() const {
  // The name, and the value with its change, each whole on its line.
  const QFontMetrics vm(valueFont()), cm(changeFont());
  const int value = vm.horizontalAdvance(QStringLiteral("10000.00")) + 8 +
                    cm.horizontalAdvance(QStringLiteral("+100.00  +10.00%"));
  return QSize(qMin(value, 150) + 2 * kPad, kHeight);
}

void IndexQuoteCard::paintEvent(QPaintEvent *event) {
  PqCard::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hasFocus()) {
    p.setPen(QPen(PqColors::accent(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
  }
  const QFontMetrics nm(nameFont()), vm(valueFont()), cm(changeFont());
  const int width = qMax(0, this->width() - 2 * kPad);
  const int top = (height() - nm.height() - vm.height() - 2) / 2;
  p.setFont(nameFont());
  p.setPen(PqColors::textSecondary());
  p.drawText(QRect(kPad, top, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nm.elidedText(_name, Qt::ElideRight, width));
  // The value, then its change after it; narrower, the change gives way.
  const QRect line(kPad, top + nm.height() + 2, width, vm.height());
  const QString value = valueText();
  p.setFont(valueFont());
  p.setPen(valueColor());
  p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, value);
  const int changeLeft = kPad + vm.horizontalAdvance(value) + 8;
  const int changeWidth = kPad + width - changeLeft;
  if (changeWidth <= 0) return;
  p.setFont(changeFont());
  p.drawText(QRect(changeLeft, line.top(), changeWidth, line.height()),
             Qt::AlignLeft | Qt::AlignVCenter,
             cm.elidedText(changeText(), Qt::ElideRight, changeWidth));
}

}  // namespace pq
