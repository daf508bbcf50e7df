/*
 * Shows one watchlist stock as a self-painted row that takes focus and has two child buttons,
 * visible only in edit mode. The text and colour getters derive what is shown from the stored
 * stock, and paintEvent lays it out from both edges, giving the name what remains. Outside edit
 * mode a click or Enter emits tapped(); in edit mode the buttons emit their own signals. The tile
 * never changes its stock by itself: new data comes in through setStock().
 */
#include "ui/home/stock_tile.h"

#include "data/util/format.h"
#include "ui/home/home_rules.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_format.h"
#include "ui/widgets/pq_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <optional>

namespace pq {
namespace {

constexpr int kPad = 16;
constexpr int kButton = 36;
constexpr int kHandle = 20;

QFont fontOf(qreal base, QFont::Weight weight) {
  return PqTextStyle{base * kFontScale, weight, 0}.font();
}

const QFont &nameFont() {
  // Built on the first call and then shared by all tiles, so no QFont is made during static
  // initialisation, before the application object exists.
  static const QFont f = fontOf(15, QFont::Medium);
  return f;
}
const QFont &codeFont() {
  static const QFont f = fontOf(12, QFont::Normal);
  return f;
}
const QFont &chipFont() {
  static const QFont f = fontOf(10.5, QFont::Medium);
  return f;
}
const QFont &priceFont() {
  static const QFont f = fontOf(16, QFont::DemiBold);
  return f;
}
const QFont &changeFont() {
  static const QFont f = fontOf(12, QFont::Normal);
  return f;
}

// A small rounded label in `color` on a tint of it; gives its width.
int drawChip(QPainter &p, int x, int centreY, const QString &text, const QColor &color,
             std::optional<PqIconName> icon = std::nullopt) {
  const QFontMetrics fm(chipFont());
  const int iconSize = icon ? 12 : 0;
  // Six pixels of padding on each side, plus the icon and a gap of 2 if there is one. A text 20 px
  // wide gives 32 without an icon and 46 with one.
  const int w = fm.horizontalAdvance(text) + 12 + (icon ? iconSize + 2 : 0);
  const int h = fm.height() + 4;
  const QRect box(x, centreY - h / 2, w, h);
  QColor tint = color;
  tint.setAlphaF(0.15);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(QRectF(box), 4, 4);
  int tx = x + 6;
  if (icon) {
    p.drawPixmap(tx, centreY - iconSize / 2,
                 pqIconPixmap(*icon, iconSize, color, p.device()->devicePixelRatioF()));
    tx += iconSize + 2;
  }
  p.setFont(chipFont());
  p.setPen(color);
  // The rectangle keeps the full chip width although it starts further right. The text is
  // left-aligned and was measured for the chip, so it still ends 6 px before the chip's edge.
  p.drawText(QRect(tx, box.top(), w, h), Qt::AlignLeft | Qt::AlignVCenter, text);
  return w;
}

QToolButton *tileButton(const QString &tip, const char *name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(kButton, kButton);
  b->setIconSize(QSize(20, 20));
  // Without focus of its own, a clicked button does not take the keyboard focus from the tile.
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 18px; background: transparent; }"
                     "QToolButton:hover { background: palette(midlight); }"));
  // An explicit hide() keeps the button hidden when its parent is shown; setEditMode() brings it
  // up.
  b->hide();
  return b;
}

}  // namespace

StockTile::StockTile(const WatchStock &stock, QWidget *parent)
    : QWidget(parent),
      _stock(stock),
      _pin(tileButton(QStringLiteral("置顶"), "tilePin", this)),
      _delete(tileButton(QStringLiteral("取消收藏"), "tileDelete", this)) {
  // Set once from the code and not renewed by setStock(). WatchlistView hands an existing tile
  // only stocks with the same code, so name and stock stay matched.
  setObjectName(QStringLiteral("watchlist-") + stock.code);
  setFixedHeight(kHeight);
  // Also makes Qt send HoverMove events, which WatchlistView filters to change the cursor over the
  // drag handle.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  connect(_pin, &QToolButton::clicked, this, &StockTile::pinClicked);
  connect(_delete, &QToolButton::clicked, this, &StockTile::deleteClicked);
  _refreshButtons();
}

void StockTile::setStock(const WatchStock &stock) {
  if (stock == _stock) return;
  // Compared before _stock is overwritten. The button icons depend on the pin state alone, so a
  // mere price change does not rebuild them.
  const bool pinChanged = stock.isPinned != _stock.isPinned;
  _stock = stock;
  if (pinChanged) _refreshButtons();
  update();
}

void StockTile::setEditMode(bool on) {
  if (_editMode == on) return;
  _editMode = on;
  // Drops a press begun before the switch, so its release cannot count as a tap.
  _pressed = false;
  setCursor(on ? Qt::ArrowCursor : Qt::PointingHandCursor);
  _pin->setVisible(on);
  _delete->setVisible(on);
  _placeButtons();
  update();
}

QRect StockTile::handleRect() const {
  if (!_editMode) return {};
  // Six pixels wider on each side than the painted handle, which spans 16 to 36, and as high as
  // the tile, so it is easier to grab. The empty rectangle outside edit mode contains no point, so
  // no drag can start.
  return QRect(kPad - 6, 0, kHandle + 12, height());
}

QString StockTile::titleText() const {
  return _stock.name.isEmpty() ? _stock.code : _stock.name;
}

QString StockTile::priceText() const {
  // Price, change and colour all test for a price above 0. At 0 the tile therefore shows the
  // placeholder, no change text and the muted colour together.
  return _stock.price > 0 ? formatNumber(_stock.price) : QStringLiteral("暂无行情");
}

QString StockTile::changeText() const {
  if (!(_stock.price > 0)) return {};
  return formatChangeText(_stock.change) + QStringLiteral(" (") + formatPercent(_stock.changePct) +
         QLatin1Char(')');
}

QColor StockTile::priceColor() const {
  return _stock.price > 0 ? stockColor(_stock.change) : PqColors::textMuted();
}

void StockTile::_refreshButtons() {
  const bool pinned = _stock.isPinned;
  // The colours are fixed into the icon when it is made, so this has to run again after a change
  // of pin state or palette.
  _pin->setIcon(pqIcon(pinned ? PqIconName::pinFilled : PqIconName::pin,
                       pinned ? home::goldColor() : PqColors::accent()));
  _pin->setToolTip(pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
  _delete->setIcon(pqIcon(PqIconName::trash, PqColors::error()));
}

void StockTile::_placeButtons() {
  const int y = (height() - kButton) / 2;
  // In a tile 600 wide the delete button sits at 554 and the pin button at 514. paintEvent ends
  // the name 8 px before the pin button, so the painting relies on this placement.
  _delete->move(width() - kPad + 6 - kButton, y);
  _pin->move(_delete->x() - kButton - 4, y);
}

void StockTile::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _placeButtons();
}

void StockTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Hover shows only outside edit mode, where a click on the tile does something.
  p.setBrush((_pressed || (_hovered && !_editMode)) ? PqColors::bgSoft() : PqColors::bgCard());
  p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
  if (hasFocus() && !_editMode) {
    p.setPen(QPen(PqColors::accent(), 1.5));
    p.setBrush(Qt::NoBrush);
    // The inset is half the pen width of 1.5, so the whole stroke falls inside the widget and is
    // not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
  }

  const qreal dpr = devicePixelRatioF();
  const int mid = height() / 2;
  int x = kPad;
  if (_editMode) {
    p.drawPixmap(x, mid - kHandle / 2,
                 pqIconPixmap(PqIconName::dragHandle, kHandle, PqColors::textMuted(), dpr));
    x += kHandle + 10;
  }

  // Right block first: the name takes what is left.
  int right = width() - kPad;
  if (_editMode) {
    right = _pin->x() - 8;
  } else {
    const int chevron = 18;
    p.drawPixmap(right - chevron, mid - chevron / 2,
                 pqIconPixmap(PqIconName::chevronRight, chevron, PqColors::textMuted(), dpr));
    right -= chevron + 10;
    const QColor colour = priceColor();
    const QString price = priceText();
    const QString change = changeText();
    // Without a price the placeholder is drawn in the smaller change font, so it must be measured
    // in that font too.
    const QFontMetrics pm(_stock.price > 0 ? priceFont() : changeFont());
    const QFontMetrics cm(changeFont());
    const int blockWidth = qMax(pm.horizontalAdvance(price), cm.horizontalAdvance(change));
    p.setPen(colour);
    if (change.isEmpty()) {
      p.setFont(changeFont());
      p.drawText(QRect(right - blockWidth, 0, blockWidth, height()),
                 Qt::AlignRight | Qt::AlignVCenter, price);
    } else {
      const int top = mid - (pm.height() + cm.height() + 2) / 2;
      p.setFont(priceFont());
      p.drawText(QRect(right - blockWidth, top, blockWidth, pm.height()),
                 Qt::AlignRight | Qt::AlignVCenter, price);
      p.setFont(changeFont());
      p.drawText(QRect(right - blockWidth, top + pm.height() + 2, blockWidth, cm.height()),
                 Qt::AlignRight | Qt::AlignVCenter, change);
    }
    // The wider of the two lines sets the block width. In a tile 600 wide with a block of 90,
    // `right` goes 584, 556 after the chevron, 466 and then 450 with the gap.
    right -= blockWidth + 16;
  }

  const QFontMetrics nm(nameFont());
  const QFontMetrics km(codeFont());
  const int top = mid - (nm.height() + km.height() + 2) / 2;
  // The chips are centred on the name line, not on the tile, because the code has the second line
  // to itself.
  const int lineMid = top + nm.height() / 2;
  // drawChip() returns the width it used, so whatever follows moves along with the length of the
  // label.
  x += drawChip(p, x, lineMid, _stock.assetLabel(),
                _stock.isFutures() ? home::goldColor() : PqColors::accent()) +
       6;
  if (_stock.isPinned)
    x += drawChip(p, x, lineMid, QStringLiteral("置顶"), home::goldColor(), PqIconName::pinFilled) +
         6;
  x += 2;
  const int nameWidth = qMax(0, right - x);
  p.setFont(nameFont());
  p.setPen(PqColors::textPrimary());
  p.drawText(QRect(x, top, nameWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nm.elidedText(titleText(), Qt::ElideRight, nameWidth));
  p.setFont(codeFont());
  p.setPen(PqColors::textMuted());
  // The code starts under the first chip, not under the name: at 16, or at 46 in edit mode, to the
  // right of the handle.
  const int codeLeft = _editMode ? kPad + kHandle + 10 : kPad;
  p.drawText(QRect(codeLeft, top + nm.height() + 2, qMax(0, right - codeLeft), km.height()),
             Qt::AlignLeft | Qt::AlignVCenter,
             km.elidedText(_stock.code, Qt::ElideRight, qMax(0, right - codeLeft)));
}

void StockTile::mousePressEvent(QMouseEvent *event) {
  // In edit mode the press goes to the base class, so _pressed stays false and no tap can follow.
  // WatchlistView's event filter has already taken presses on the handle.
  if (_editMode || event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  _pressed = true;
  update();
}

void StockTile::mouseReleaseEvent(QMouseEvent *event) {
  if (!_pressed) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Cleared before tapped() is emitted, so a slot finds the tile already released. Releasing any
  // button ends the press, but only the left one over the tile makes a tap.
  _pressed = false;
  update();
  // A press dragged off the tile is a change of mind, not a tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->pos())) Q_EMIT tapped();
}

void StockTile::keyPressEvent(QKeyEvent *event) {
  // Covers the main Enter key and the one on the number pad.
  if (!_editMode && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    Q_EMIT tapped();
    return;
  }
  QWidget::keyPressEvent(event);
}

void StockTile::enterEvent(QEnterEvent *event) {
  _hovered = true;
  update();
  QWidget::enterEvent(event);
}

void StockTile::leaveEvent(QEvent *event) {
  _hovered = false;
  update();
  QWidget::leaveEvent(event);
}

void StockTile::changeEvent(QEvent *event) {
  // A theme change arrives as a new palette: the icons take its colours.
  if (event->type() == QEvent::PaletteChange) _refreshButtons();
  // Colours used in paintEvent are fetched anew on each paint, so only the stored icons had to be
  // rebuilt.
  QWidget::changeEvent(event);
}

bool StockTile::event(QEvent *event) {
  // The focus ring is part of paintEvent, so gaining or losing focus needs a repaint.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  return QWidget::event(event);
}

}  // namespace pq
