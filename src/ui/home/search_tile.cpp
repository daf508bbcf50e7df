/*
 * Draws one search result row by hand and reports a click on it through chosen(). The content is
 * fixed at construction. Painting works from both ends inwards: the leading box or flame sets the
 * left limit, the trailing mark or icon and note set the right one, and title and subtitle are cut
 * to the space between. Highlight and hover only change the background.
 */
#include "ui/home/search_tile.h"

#include "ui/home/home_rules.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace pq {
namespace {

QFont fontOf(qreal base, QFont::Weight weight) {
  return PqTextStyle{base * kFontScale, weight, 0}.font();
}

}  // namespace

SearchTile::SearchTile(Content content, QWidget *parent)
    : QWidget(parent), _content(std::move(content)) {
  setObjectName(QStringLiteral("searchTile"));
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_Hover);
  // The content has no setter, so cursor and tooltip are chosen once here and stay right for the
  // life of the tile.
  setCursor(_content.followed ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setToolTip(_content.followed ? QStringLiteral("已收藏") : QString());
}

void SearchTile::setHighlighted(bool on) {
  // An unchanged state returns early, so moving a highlight through a list repaints only the rows
  // that change.
  if (_highlighted == on) return;
  _highlighted = on;
  update();
}

void SearchTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_highlighted || underMouse()) {
    p.setPen(Qt::NoPen);
    // The highlight set from outside wins over hover, so a row that is both shows the blue tint.
    p.setBrush(_highlighted ? QColor(33, 150, 243, 36) : PqColors::bgSoft());
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
  }
  const qreal dpr = devicePixelRatioF();
  const int mid = height() / 2;
  int x = 16;

  // Leading: a 44 x 30 box with the market or exchange, or a flame.
  const QRect box(x, mid - 15, 44, 30);
  if (_content.leading == Leading::flame) {
    p.drawPixmap(box.center().x() - 12, mid - 12,
                 pqIconPixmap(PqIconName::flame, 24, home::goldColor(), dpr));
  } else {
    const QColor c = _content.leading == Leading::goldBox ? home::goldColor() : PqColors::accent();
    // The tint is a copy because the text drawn below still needs the opaque colour.
    QColor tint = c;
    tint.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(box), 6, 6);
    p.setPen(c);
    QFont f = fontOf(11, QFont::Bold);
    const QFontMetrics fm(f);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter,
               fm.elidedText(_content.boxText, Qt::ElideRight, box.width() - 4));
  }
  // QRect::right() is left + width - 1, so with the box at 16 and 44 wide this gives 59 + 14 = 73
  // as the left edge of the text.
  x = box.right() + 14;

  // Trailing: note and add icon, or the followed mark.
  int right = width() - 16;
  const QFont noteFont = fontOf(12, QFont::Normal);
  const QFontMetrics noteMetrics(noteFont);
  p.setFont(noteFont);
  if (_content.followed) {
    const QString mark = QStringLiteral("已收藏");
    const int w = noteMetrics.horizontalAdvance(mark);
    p.setPen(PqColors::textMuted());
    p.drawText(QRect(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, mark);
    // Each trailing item moves `right` left by its own width plus a gap. Without a note, a 400 px
    // row goes 384, then 352 after the 22 px icon and its gap of 10.
    right -= w + 12;
  } else {
    p.drawPixmap(right - 22, mid - 11, pqIconPixmap(PqIconName::add, 22, PqColors::accent(), dpr));
    right -= 22 + 10;
    if (!_content.note.isEmpty()) {
      const int w = noteMetrics.horizontalAdvance(_content.note);
      p.setPen(PqColors::textMuted());
      p.drawText(QRect(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter,
                 _content.note);
      right -= w + 12;
    }
  }

  const QFont titleFont = fontOf(15, QFont::Medium);
  const QFont subFont = fontOf(12, QFont::Normal);
  const QFontMetrics tm(titleFont), sm(subFont);
  // Centres both lines as one block. With line heights 20 and 16 the block is 38 high, so in a 60
  // px row it starts at 11 and the subtitle at 33.
  const int top = mid - (tm.height() + sm.height() + 2) / 2;
  // A narrow row can leave less than nothing between the two sides; the width then stays at 0
  // instead of going negative.
  const int w = qMax(0, right - x);
  p.setFont(titleFont);
  p.setPen(_content.followed ? PqColors::textMuted() : PqColors::textPrimary());
  p.drawText(QRect(x, top, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             tm.elidedText(_content.title, Qt::ElideRight, w));
  p.setFont(subFont);
  p.setPen(PqColors::textMuted());
  p.drawText(QRect(x, top + tm.height() + 2, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             sm.elidedText(_content.subtitle, Qt::ElideRight, w));
}

void SearchTile::mouseReleaseEvent(QMouseEvent *event) {
  // A release outside the tile does not count, so a press can be dropped by dragging away.
  // Followed entries and other buttons go to the base class.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      !_content.followed) {
    Q_EMIT chosen();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

bool SearchTile::event(QEvent *event) {
  // paintEvent reads underMouse(), so a hover change has to ask for a repaint.
  if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
  return QWidget::event(event);
}

}  // namespace pq
