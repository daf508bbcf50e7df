#include "ui/kline/kline_detail_area.h"

#include "ui/kline/kline_detail_section.h"
#include "ui/kline/kline_detail_summary.h"
#include "ui/kline/kline_dual_view.h"
#include "ui/kline/kline_stock_profile.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

namespace pq {
namespace {

// The chevron pointing up (folded: the area opens upwards) or down.
QIcon chevron(bool up, const QColor &ink) {
  const QPixmap right = pqIcon(PqIconName::chevronRight, ink).pixmap(32, 32);
  return QIcon(right.transformed(QTransform().rotate(up ? -90 : 90)));
}

QWidget *verticalRule(QWidget *parent) {
  auto *rule = new QWidget(parent);
  rule->setFixedWidth(1);
  rule->setAttribute(Qt::WA_StyledBackground);
  return rule;
}

}  // namespace

KLineDetailArea::KLineDetailArea(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("klineDetailArea"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _handle = new KLineSplitDivider(this);
  _handle->setObjectName(QStringLiteral("klineDetailHandle"));
  _handle->setOrientation(Qt::Vertical);
  _handle->setFixedHeight(KLineSplitDivider::kThickness);
  _handle->setToolTip(QStringLiteral("拖动调整图表高度"));
  column->addWidget(_handle);

  _bar = new QWidget(this);
  _bar->setObjectName(QStringLiteral("klineDetailBar"));
  _bar->setFixedHeight(kBarHeight);
  auto *bar = new QHBoxLayout(_bar);
  bar->setContentsMargins(0, 0, 6, 0);
  bar->setSpacing(0);
  for (std::size_t i = 0; i < _summaries.size(); ++i) {
    _summaries[i] = new KLineDetailSummary(_bar);
    if (i == 1) {
      _barDivider = verticalRule(_bar);
      bar->addWidget(_barDivider);
    }
    bar->addWidget(_summaries[i], 1);
  }
  _summaries[1]->setObjectName(QStringLiteral("klineDetailSummary2"));
  _toggle = new QToolButton(_bar);
  _toggle->setObjectName(QStringLiteral("klineDetailToggle"));
  _toggle->setCursor(Qt::PointingHandCursor);
  _toggle->setAutoRaise(true);
  _toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  _toggle->setIconSize(QSize(14, 14));
  connect(_toggle, &QToolButton::clicked, this, [this] {
    if (onToggled) onToggled(!_expanded);
  });
  bar->addWidget(_toggle);
  for (KLineDetailSummary *s : _summaries)
    connect(s, &KLineDetailSummary::expandRequested, this, [this] {
      if (!_expanded && onToggled) onToggled(true);
    });
  column->addWidget(_bar);

  _profileStrip = new KLineStockProfileStrip(this);
  column->addWidget(_profileStrip);

  // One strategy section, or one per chart side by side; they scroll rather
  // than take the charts' height.
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("klineDetailScroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // It takes what the area has left, however little.
  _scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  auto *body = new QWidget;
  body->setAutoFillBackground(false);
  body->installEventFilter(this);
  auto *sections = new QHBoxLayout(body);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(0);
  for (std::size_t i = 0; i < _sections.size(); ++i) {
    _sections[i] = new KLineDetailSection(body);
    if (i == 1) {
      _sectionsDivider = verticalRule(body);
      sections->addWidget(_sectionsDivider);
    }
    sections->addWidget(_sections[i], 1);
  }
  _sections[0]->setObjectName(QStringLiteral("klineDetail"));
  _sections[1]->setObjectName(QStringLiteral("klineDetail2"));
  _scroll->setWidget(body);
  _scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(_scroll, 1);

  QPointer<KLineDetailArea> self(this);
  _themeListener = ClientThemeController::instance().addListener([self] {
    if (self) self->_sync();
  });
  _sync();
}

void KLineDetailArea::setExpanded(bool expanded) {
  _expanded = expanded;
  _sync();
}

void KLineDetailArea::setSideBySide(bool sideBySide) {
  if (sideBySide == _sideBySide) return;
  _sideBySide = sideBySide;
  _sync();
}

void KLineDetailArea::setProfileShown(bool shown) {
  if (shown == _profileShown) return;
  _profileShown = shown;
  _sync();
}

int KLineDetailArea::naturalExpandedHeight() const {
  return KLineSplitDivider::kThickness + kBarHeight +
         (_profileShown ? _profileStrip->minimumHeight() : 0) +
         _scroll->widget()->sizeHint().height();
}

int KLineDetailArea::leastExpandedHeight() const {
  return KLineSplitDivider::kThickness + kBarHeight +
         (_profileShown ? _profileStrip->minimumHeight() : 0) + kLeastBody;
}

void KLineDetailArea::_showParts() {
  _handle->setVisible(_expanded);
  // Short of room the profile goes first (the title's button shows it too).
  _profileStrip->setVisible(_expanded && _profileShown && height() >= leastExpandedHeight());
  _scroll->setVisible(_expanded);
  _summaries[1]->setVisible(_sideBySide);
  _barDivider->setVisible(_sideBySide);
  _sections[1]->setVisible(_sideBySide);
  _sectionsDivider->setVisible(_sideBySide);
}

void KLineDetailArea::_sync() {
  _showParts();

  const QColor ink = PqColors::textSecondary();
  _toggle->setText(_expanded ? QStringLiteral("收起") : QStringLiteral("展开"));
  _toggle->setToolTip(_expanded ? QStringLiteral("收起策略与概念")
                                : QStringLiteral("展开策略与概念"));
  _toggle->setIcon(chevron(!_expanded, ink));
  setStyleSheetIfChanged(_toggle, QStringLiteral("QToolButton { color: %1; border: none;"
                                                 " font-size: %2px; padding: 2px 4px; }")
                                      .arg(ink.name())
                                      .arg(qRound(12 * kFontScale)));
  const QString rule = QStringLiteral("background: %1;").arg(PqColors::border().name());
  setStyleSheetIfChanged(_barDivider, rule);
  setStyleSheetIfChanged(_sectionsDivider, rule);
  update();
}

void KLineDetailArea::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _showParts();
}

bool KLineDetailArea::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _scroll->widget() && event->type() == QEvent::LayoutRequest) {
    // After the sections' own layout pass, which this event starts.
    QPointer<KLineDetailArea> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self && self->onContentChanged) self->onContentChanged();
    });
  }
  return QWidget::eventFilter(watched, event);
}

void KLineDetailArea::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), PqColors::bgContainer());
  // Folded, a rule parts the line from the chart; unfolded the handle does.
  if (!_expanded) {
    p.setPen(PqColors::border());
    p.drawLine(0, 0, width(), 0);
  }
}

}  // namespace pq
