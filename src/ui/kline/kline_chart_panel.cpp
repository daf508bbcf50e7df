#include "ui/kline/kline_chart_panel.h"

#include "chart/kline_controller.h"
#include "chart/kline_painter.h"
#include "ui/chart/chart_explanation_card.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_bar_overlay.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_flow_layout.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

// Ten bars a press, whatever the zoom (the controller counts in slots).
constexpr double kNavScrollDistance = 80;
constexpr double kNavScrollSlot = 8;
constexpr int kMargin = 8;
// Strip kept free at the right edge; the help button and the sub-indicator chip end just left of
// it.
constexpr int kAxisWidth = 64;

QToolButton *floatingButton(const QString &objectName, const QString &toolTip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(objectName);
  b->setToolTip(toolTip);
  b->setCursor(Qt::PointingHandCursor);
  // The 15px radius in floatingSheet is half of this side, which makes the button round; change
  // both together.
  b->setFixedSize(30, 30);
  b->setIconSize(QSize(18, 18));
  return b;
}

// The ink colours both the text and the hover border. The background is written with its alpha,
// which a plain name() would drop.
QString floatingSheet(const QColor &ink) {
  return QStringLiteral(
             "QToolButton { color: %1; background: %2; border: 1px solid %3;"
             " border-radius: 15px; font-weight: 700; }"
             "QToolButton:hover { border-color: %1; }")
      .arg(ink.name(), PqColors::bgCard().name(QColor::HexArgb), PqColors::border().name());
}

}  // namespace

KLineChartPanel::KLineChartPanel(Hooks hooks, QWidget *parent)
    : QWidget(parent), _hooks(std::move(hooks)) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _header = new QWidget(this);
  _header->setObjectName(QStringLiteral("klinePanelHeader"));
  _headerBox = new QHBoxLayout(_header);
  _headerBox->setContentsMargins(0, 0, 0, 0);
  _headerBox->setSpacing(4);
  auto *row = new QWidget(_header);
  row->setObjectName(QStringLiteral("klineHeaderRow"));
  _headerRow = new PqFlowLayout(row, 2, 0);
  _headerRow->setContentsMargins(8, 3, 8, 3);
  _headerBox->addWidget(row, 1);
  outer->addWidget(_header);
  _area = new QWidget(this);
  _area->setObjectName(QStringLiteral("klineChartArea"));
  _area->setMinimumSize(200, 120);
  _area->installEventFilter(this);
  outer->addWidget(_area, 1);

  _cover = new QWidget(_area);
  _cover->setObjectName(QStringLiteral("klineLoadingCover"));
  auto *coverColumn = new QVBoxLayout(_cover);
  coverColumn->addStretch(1);
  _spinner = new PqSpinner(36, _cover);
  coverColumn->addWidget(_spinner, 0, Qt::AlignHCenter);
  _coverText = new QLabel(_cover);
  _coverText->setObjectName(QStringLiteral("klineLoadingText"));
  _coverText->setAlignment(Qt::AlignCenter);
  coverColumn->addWidget(_coverText);
  coverColumn->addStretch(1);
  _cover->hide();

  _help = floatingButton(QStringLiteral("klineHelp"), QStringLiteral("图表说明"), _area);
  connect(_help, &QToolButton::clicked, this, [this] {
    if (_hooks.help) _hooks.help();
  });
  _jump = floatingButton(QStringLiteral("klineJumpLatest"), QStringLiteral("跳到最新K线"), _area);
  connect(_jump, &QToolButton::clicked, this, [this] {
    if (!_controller) return;
    _controller->hideCrosshair();
    _controller->scrollToEnd();
  });

  _nav = new QWidget(_area);
  _nav->setObjectName(QStringLiteral("klineNavBar"));
  auto *navRow = new QHBoxLayout(_nav);
  navRow->setContentsMargins(0, 0, 0, 0);
  navRow->setSpacing(6);
  _navToggle = floatingButton(QStringLiteral("klineNavToggle"), QStringLiteral("导航"), _nav);
  connect(_navToggle, &QToolButton::clicked, this, [this] {
    if (_hooks.toggleNav) _hooks.toggleNav();
  });
  navRow->addWidget(_navToggle);
  const struct {
    const char *name, *text, *tip;
    std::function<void(KLineController &)> action;
  } navActions[] = {
      {"klineNavLeft", "◀", "向左",
       [](KLineController &c) { c.scroll(-kNavScrollDistance, kNavScrollSlot); }},
      {"klineNavRight", "▶", "向右",
       [](KLineController &c) { c.scroll(kNavScrollDistance, kNavScrollSlot); }},
      {"klineZoomIn", "+", "放大", [](KLineController &c) { c.zoom(1.2); }},
      {"klineZoomOut", "−", "缩小", [](KLineController &c) { c.zoom(0.8); }},
  };
  for (const auto &a : navActions) {
    QToolButton *b = floatingButton(QString::fromLatin1(a.name), QString::fromUtf8(a.tip), _nav);
    b->setText(QString::fromUtf8(a.text));
    connect(b, &QToolButton::clicked, this, [this, action = a.action] {
      if (!_controller) return;
      action(*_controller);
      if (_hooks.changed) _hooks.changed();
    });
    navRow->addWidget(b);
    _navButtons.push_back(b);
  }

  _subChip =
      floatingButton(QStringLiteral("klineSubIndicator"), QStringLiteral("切换副图指标"), _area);
  connect(_subChip, &QToolButton::clicked, this, [this] {
    if (!_controller) return;
    _controller->toggleSubIndicator();
    if (_hooks.changed) _hooks.changed();
    sync();
  });
  sync();
}

void KLineChartPanel::setHeaderTrailing(QWidget *widget) {
  widget->setParent(_header);
  _headerBox->addWidget(widget, 0, Qt::AlignTop);
}

int KLineChartPanel::headerHeightForWidth(int width) const {
  return _header->heightForWidth(width);
}

void KLineChartPanel::setChart(KLineChart *chart, KLineController *controller) {
  // The previous chart is only hidden here, not deleted; it remains a child of the area.
  if (_chartAlive && _chart != chart) _chartAlive->hide();
  _chart = chart;
  // Becomes null when the chart is deleted elsewhere, while _chart would dangle; chart() therefore
  // tests this one first.
  _chartAlive = chart;
  _controller = controller;
  if (chart) {
    chart->setParent(_area);
    // Puts the chart beneath the cover and buttons created earlier. The show() after it is needed
    // because setParent hides a widget.
    chart->lower();
    chart->show();
    // The chart's explanation card lives inside the chart, under these
    // floating buttons; the ones it meets step aside while it is up.
    if (auto *card = chart->findChild<ChartExplanationCard *>()) {
      _card = card;
      card->installEventFilter(this);
    }
  }
  _placeOverlays();
  sync();
}

void KLineChartPanel::setBarOverlay(QWidget *overlay) {
  _barOverlay = overlay;
  if (overlay) {
    overlay->setParent(_area);
    overlay->raise();
    if (_intraday) overlay->hide();
  }
  _placeOverlays();
}

void KLineChartPanel::setIntradayView(QWidget *view) {
  if (_intraday && _intraday != view) _intraday->hide();
  _intraday = view;
  const bool loading = isLoading();
  if (view) {
    view->setParent(_area);
    view->lower();
    view->setVisible(!loading);
  }
  if (_chartAlive) _chartAlive->setVisible(!view && !loading);
  // The read-out shows itself again with the chart's next crosshair.
  if (_barOverlay && view) _barOverlay->hide();
  _placeOverlays();
  _stepAsideFromCard();
}

std::vector<QWidget *> KLineChartPanel::_chartButtons() const {
  return {_jump, _nav, _subChip};
}

void KLineChartPanel::setLoading(bool loading, const QString &text) {
  _coverText->setText(text);
  _cover->setVisible(loading);
  if (_chartAlive) _chartAlive->setVisible(!loading && !_intraday);
  if (_intraday) _intraday->setVisible(!loading);
  _help->setVisible(!loading);
  for (QWidget *w : _chartButtons()) w->setVisible(!loading && !_intraday);
  if (loading)
    _cover->raise();
  else
    _stepAsideFromCard();
}

void KLineChartPanel::_stepAsideFromCard() {
  if (isLoading()) return;
  const bool up = _card && _card->isVisible() && !_intraday;
  const QRect card = up ? _card->geometry() : QRect();
  std::vector<QWidget *> buttons{_help};
  if (!_intraday) {
    for (QWidget *w : _chartButtons()) buttons.push_back(w);
  } else {
    for (QWidget *w : _chartButtons()) w->hide();
  }
  for (QWidget *w : buttons) w->setVisible(!up || !w->geometry().intersects(card));
}

bool KLineChartPanel::isLoading() const {
  // isVisible would be false whenever the panel itself is not on screen, even with the cover up;
  // isHidden looks at the cover's own state.
  return !_cover->isHidden();
}

void KLineChartPanel::sync() {
  // A missing hook counts as collapsed.
  const bool expanded = _hooks.navExpanded && _hooks.navExpanded();
  for (QToolButton *b : _navButtons) b->setVisible(expanded);
  _navToggle->setText(expanded ? QStringLiteral("«") : QStringLiteral("»"));
  // Button colours are fixed in style sheets, so a theme change reaches them only through another
  // sync.
  setStyleSheetIfChanged(_navToggle, floatingSheet(PqColors::accent()));
  for (QToolButton *b : _navButtons)
    setStyleSheetIfChanged(b, floatingSheet(PqColors::textPrimary()));
  // Without a controller the chip shows the macd letter.
  const bool macd = !_controller || _controller->config().subIndicator == SubIndicator::macd;
  _subChip->setText(macd ? QStringLiteral("M") : QStringLiteral("V"));
  setStyleSheetIfChanged(_subChip, floatingSheet(PqColors::accent()));
  setStyleSheetIfChanged(_help, floatingSheet(PqColors::textSecondary()));
  _help->setIcon(pqIcon(PqIconName::help, PqColors::textSecondary()));
  setStyleSheetIfChanged(_jump, floatingSheet(PqColors::textSecondary()));
  _jump->setIcon(pqIcon(PqIconName::arrowForward, PqColors::textSecondary()));
  setStyleSheetIfChanged(_coverText,
                         QStringLiteral("color: %1;").arg(PqColors::textMuted().name()));
  // Comes last because the navigation bar's width depends on how many of its buttons are shown.
  _placeOverlays();
}

bool KLineChartPanel::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _area && event->type() == QEvent::Resize) _placeOverlays();
  if (_card && watched == _card) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize:
        _stepAsideFromCard();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void KLineChartPanel::_placeOverlays() {
  const QRect r = _area->rect();
  if (_chartAlive) _chartAlive->setGeometry(r);
  if (_intraday) _intraday->setGeometry(r);
  _cover->setGeometry(r);
  // Left of the price axis, whose labels stay readable, where the chart
  // keeps its labels clear of them.
  const QRectF buttons =
      KLinePainter::floatingButtonsArea(r.width() - KLineChartLayout::kPriceAxisWidth);
  _help->move(int(buttons.right()) - 4 - _help->width(), int(buttons.top()) + 2);
  _jump->move(_help->x() - 6 - _jump->width(), _help->y());
  _nav->adjustSize();
  // Above the sub-indicator panel's axis labels, clear of the time axis.
  const int bottom = r.bottom() - kMargin - 22;
  _nav->move((r.width() - _nav->width()) / 2, bottom - _nav->height() + 1);
  _subChip->move(r.right() - kAxisWidth - _subChip->width() + 1, bottom - _subChip->height() + 1);
  if (_barOverlay) {
    // Clear of the jump and help buttons; it wraps when narrower.
    int top = kMargin;
    if (auto *bar = qobject_cast<KLineBarOverlay *>(_barOverlay.data())) {
      bar->setMaximumTextWidth(_jump->x() - 2 * kMargin);
      top = bar->topBelowLegend(kMargin);
    }
    _barOverlay->move(kMargin, top);
    _barOverlay->raise();
  }
}

}  // namespace pq
