/*
 * Shows a muted icon above a wrapped message, for a place that has nothing to list. Equal
 * stretches above and below keep the pair in the vertical middle. The icon is tinted as it is
 * painted, from the theme's colour at that moment, and a null icon is replaced by a drawn tray.
 */
#include "ui/widgets/pq_empty_state.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pq {
namespace {

// Paints an icon's shape in the muted colour of the current theme, so any
// icon (and the default tray) follows a theme change on repaint.
class TintedIcon : public QWidget {
 public:
  TintedIcon(const QIcon &icon, QWidget *parent) : QWidget(parent), _icon(icon) {
    setFixedSize(PqEmptyState::kIconSize, PqEmptyState::kIconSize);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = PqColors::textMuted();
    if (_icon.isNull()) {
      paintTray(p, color);
      return;
    }
    const qreal dpr = devicePixelRatioF();
    // Asked for at the screen's pixel ratio, so the shape stays sharp on a dense display.
    QPixmap shape = _icon.pixmap(size(), dpr);
    QPainter tint(&shape);
    // SourceIn keeps the shape's alpha and replaces its colour, so the fill shows just where the
    // icon has pixels.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(shape.rect(), color);
    // The painter has to finish with the pixmap before it is drawn onto the widget.
    tint.end();
    p.drawPixmap(rect(), shape);
  }

 private:
  // The points are fixed logical pixels, from 8 to 56 across and 14 to 52 down, and do not scale,
  // so a change of kIconSize means changing them too.
  static void paintTray(QPainter &p, const QColor &color) {
    p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    tray.moveTo(8, 36);
    tray.lineTo(17, 14);
    tray.lineTo(47, 14);
    tray.lineTo(56, 36);
    tray.lineTo(56, 52);
    tray.lineTo(8, 52);
    tray.closeSubpath();
    p.drawPath(tray);
    // The inner edge runs from side to side at height 36 and dips to 42 between 26 and 38, which
    // gives the tray its hollow.
    QPainterPath slot;
    slot.moveTo(8, 36);
    slot.lineTo(22, 36);
    slot.lineTo(26, 42);
    slot.lineTo(38, 42);
    slot.lineTo(42, 36);
    slot.lineTo(56, 36);
    p.drawPath(slot);
  }

  QIcon _icon;
};

}  // namespace

PqEmptyState::PqEmptyState(const QString &message, const QIcon &icon, QWidget *parent)
    : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setSpacing(16);
  layout->addStretch(1);
  layout->addWidget(new TintedIcon(icon, this), 0, Qt::AlignHCenter);
  _message = new QLabel(message, this);
  _message->setProperty(kTextStyleProperty, "emptyMessage");
  _message->setAlignment(Qt::AlignHCenter);
  _message->setWordWrap(true);
  layout->addWidget(_message);
  layout->addStretch(1);
}

}  // namespace pq
