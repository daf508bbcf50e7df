/*
 * Shows the chart help as a dialog that slides up from the bottom edge of its host window. Showing
 * it creates the scrim, places the sheet and starts the animation, whose steps move the window and
 * trim its mask together. A filter on the host places the sheet again whenever the host moves or
 * resizes.
 */
#include "ui/kline/kline_help_sheet.h"

#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_sheet_scrim.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace pq {

KLineHelpSheet::KLineHelpSheet(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      _host(parent ? parent->window() : nullptr) {
  setObjectName(QStringLiteral("klineHelpSheet"));
  setWindowTitle(KLineHelpContent::title);
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _content = new KLineHelpContent(this);
  connect(_content, &KLineHelpContent::closeRequested, this, &QDialog::reject);
  layout->addWidget(_content);

  _rise = new QVariantAnimation(this);
  _rise->setStartValue(0.0);
  _rise->setEndValue(1.0);
  _rise->setDuration(220);
  _rise->setEasingCurve(QEasingCurve::OutCubic);
  connect(_rise, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    // With a height of 600, a value of 0.25 leaves 450 hidden: the sheet stands 450 below its
    // resting place and the mask keeps its top 150 rows.
    const int hidden = qRound((1.0 - v.toDouble()) * height());
    move(_restingPos.x(), _restingPos.y() + hidden);
    _applyShape(height() - hidden);
  });
  if (_host) _host->installEventFilter(this);
}

KLineHelpSheet::~KLineHelpSheet() {
  if (_scrim) _scrim->deleteLater();
}

// Returns at once, without waiting for the sheet to close. The sheet deletes itself then, so a
// caller that keeps the pointer must guard it.
KLineHelpSheet *KLineHelpSheet::show(QWidget *context) {
  auto *sheet = new KLineHelpSheet(context ? context->window() : nullptr);
  sheet->open();
  return sheet;
}

void KLineHelpSheet::_place() {
  if (!_host) return;
  // A running rise would go on moving the sheet, so a host change midway puts it straight at rest.
  _rise->stop();
  const QRect area(_host->mapToGlobal(QPoint(0, 0)), _host->size());
  // The width comes first because the content's height depends on it. A 1000 x 800 host gives a
  // width of 720 and a limit of 680; content 900 tall is cut to 680 and scrolls.
  const int width = qMin(kMaxWidth, area.width());
  const int limit = int(area.height() * kMaxHeightFraction);
  const int height = qMin(_content->heightForWidth(width), limit);
  setFixedSize(width, height);
  // A top-level window's geometry is in screen coordinates.
  _restingPos = QPoint(area.x() + (area.width() - width) / 2, area.y() + area.height() - height);
  move(_restingPos);
  _applyShape(height);
}

void KLineHelpSheet::_applyShape(int visibleHeight) {
  // Without a compositor the window takes the shape of its rounded top
  // corners; while it rises only the part above the window's edge shows.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  // The rectangle reaches one radius below the window, so its lower rounded corners fall outside
  // and only the top ones are cut.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, width(), height() + kCornerRadius), kCornerRadius,
                       kCornerRadius);
  QRegion region(shape.toFillPolygon().toPolygon());
  // At least one row stays, since an empty region would remove the mask and show the whole window.
  region &= QRegion(0, 0, width(), qMax(1, visibleHeight));
  setMask(region);
}

void KLineHelpSheet::showEvent(QShowEvent *event) {
  if (_host && !_scrim) _scrim = new PqSheetScrim(_host, this);
  // Placed before the base class runs, because QDialog centres a dialog that has not been moved
  // yet. The rise starts last, as _place() stops it.
  _place();
  QDialog::showEvent(event);
  // The wheel and the keys scroll the help from the start.
  _content->scrollArea()->setFocus();
  _rise->start();
}

void KLineHelpSheet::hideEvent(QHideEvent *event) {
  _rise->stop();
  if (_scrim) _scrim->deleteLater();
  QDialog::hideEvent(event);
}

bool KLineHelpSheet::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _host && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
      isVisible())
    _place();
  return QDialog::eventFilter(watched, event);
}

void KLineHelpSheet::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paintBottomSheetFrame(p, rect(), kCornerRadius);
}

}  // namespace pq
