/*
 * Draws one small chart symbol per widget for the chart help. The constructor stores the kind,
 * colours and text and fixes the size; paintEvent() then builds the shape for that kind around the
 * widget's centre. For a tag, _tagSize() sets both the widget's size and the filled box, so the
 * two agree.
 */
#include "ui/kline/kline_help_preview.h"

#include "ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace pq {

KLineHelpPreview::KLineHelpPreview(Kind kind, QColor color, QWidget *parent, QColor back,
                                   QString text)
    : QWidget(parent), _kind(kind), _color(color), _back(back), _text(std::move(text)) {
  // _tagSize() reads the text, which is already stored here. toSize() rounds to the nearest pixel
  // and can lose up to half of one; the extra pixel makes up for it, so 30.4 x 15 becomes 31 x 16.
  if (_kind == Kind::tag)
    setFixedSize(_tagSize().toSize() + QSize(1, 1));
  else
    setFixedSize(kWidth, kHeight);
}

QFont KLineHelpPreview::_tagFont() {
  QFont f;
  f.setFamilies(appFontFamilies());
  f.setPixelSize(qRound(10 * kFontScale));
  f.setWeight(QFont::Bold);
  return f;
}

QSizeF KLineHelpPreview::_tagSize() const {
  const QFontMetricsF fm(_tagFont());
  return {fm.horizontalAdvance(_text) + 8, fm.height() + 2};
}

void KLineHelpPreview::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  const auto box = [&](qreal w, qreal h) { return QRectF(c.x() - w / 2, c.y() - h / 2, w, h); };
  p.setPen(Qt::NoPen);
  switch (_kind) {
    case Kind::candle: {
      // A wick over the full height, the body over its middle 60 %.
      const QRectF r = box(14, 20);
      p.fillRect(QRectF(r.center().x() - 0.5, r.top(), 1, r.height()), _color);
      p.fillRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.2, r.width() * 0.6,
                        r.height() * 0.6),
                 _color);
      break;
    }
    case Kind::line:
      p.setBrush(_color);
      p.drawRoundedRect(box(30, 2), 1, 1);
      break;
    case Kind::dashedLine: {
      // Five dashes of 4 and four gaps of 2 make 28; in steps of 6 they start at 0, 6, 12, 18 and
      // 24, and the last ends at 28.
      const QRectF r = box(5 * 4 + 4 * 2, 2);
      for (int i = 0; i < 5; ++i) p.fillRect(QRectF(r.left() + i * 6, r.top(), 4, 2), _color);
      break;
    }
    case Kind::bar: {
      QColor fill = _color;
      fill.setAlphaF(0.6f);
      p.setBrush(fill);
      p.drawRoundedRect(box(8, 16), 1, 1);
      break;
    }
    case Kind::rectangle:
      p.setBrush(_back);
      p.setPen(QPen(_color, 1));
      // Inset by half its width, the 1 px pen stays inside the 28 x 14 box.
      p.drawRoundedRect(box(28, 14).adjusted(0.5, 0.5, -0.5, -0.5), 1, 1);
      break;
    case Kind::tag: {
      const QSizeF s = _tagSize();
      const QRectF r = box(s.width(), s.height());
      p.setBrush(_back);
      p.drawRoundedRect(r, 2, 2);
      p.setFont(_tagFont());
      p.setPen(_color);
      p.drawText(r, Qt::AlignCenter, _text);
      break;
    }
    case Kind::text: {
      QFont f = _tagFont();
      f.setPixelSize(qRound(14 * kFontScale));
      p.setFont(f);
      p.setPen(_color);
      p.drawText(rect(), Qt::AlignCenter, _text);
      break;
    }
  }
}

}  // namespace pq
