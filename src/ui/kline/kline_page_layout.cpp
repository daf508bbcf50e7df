// The K-line screen's layout: the title bar with the price and the actions,
// the period tabs, the indicator bars, the day quote line, one chart or two
// split by a divider, and under them the profile and strategy sections.
#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/store/code_forms.h"
#include "data/util/format.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/app/navigator.h"
#include "ui/app/route_location.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_alert_panel.h"
#include "ui/kline/kline_bar_overlay.h"
#include "ui/kline/kline_chart_panel.h"
#include "ui/kline/kline_detail_section.h"
#include "ui/kline/kline_dual_view.h"
#include "ui/kline/kline_help_sheet.h"
#include "ui/kline/kline_indicator_bar.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_stock_profile.h"
#include "ui/kline/kline_stock_switcher.h"
#include "ui/market/market_broadcast_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/page_screenshot.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_format.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_scroll_area.h"
#include "ui/widgets/pq_toast.h"
#include "wire/log.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

// The daily period gets its own label; the others keep the one from the period list.
QString periodLabel(const KLinePeriod &p) {
  return p.code == QLatin1String("1d") ? QStringLiteral("日K") : p.label;
}

// A period the market doesn't list is shown by its raw code rather than as an empty title.
QString periodTitle(MarketKind market, const QString &period) {
  for (const auto &p : klinePeriods(market))
    if (p.code == period) return periodLabel(p);
  return period;
}

constexpr int kTitleRowHeight = 24;

// Makes the button without an icon. _syncTitleBar sets the icons, since their ink depends on the
// theme and must be redrawn when that changes.
QToolButton *titleAction(const QString &objectName, const QString &toolTip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(objectName);
  b->setToolTip(toolTip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(40, 40);
  b->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 8px; }"
                     "QToolButton:hover { background: palette(midlight); }"));
  return b;
}

// Two panes side by side: the dual-view action's icon (no such line icon in
// the shared set).
QIcon dualViewIcon(const QColor &ink) {
  // Drawn at twice the 22 pixel icon size. The frame runs from x 6 to 38 and y 9 to 35, so the
  // line at x 22 splits it into equal halves.
  QPixmap pm(44, 44);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 3.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(6, 9, 32, 26), 4, 4);
  p.drawLine(QPointF(22, 9), QPointF(22, 35));
  return QIcon(pm);
}

// A new overlay with nothing to show is only "not visible" while its parent
// is hidden; hidden explicitly, it stays so until a crosshair gives it a bar.
KLineBarOverlay *hiddenUntilCrosshair(KLineBarOverlay *overlay) {
  if (overlay->segments().empty()) overlay->hide();
  return overlay;
}

// The object names of a chart's widgets, by KLineChartRole (tests and
// style sheets find them so).
struct ChartNames {
  QLatin1String panel, periodTabs, periodTab, chart, detail;
};

// The role's numeric value is the index, so the rows must stay in the order of the enum, main
// first. A new role needs a row here, as the index isn't checked.
const ChartNames &namesOf(KLineChartRole chart) {
  static const ChartNames names[] = {
      {QLatin1String("klineMainPanel"), QLatin1String("klinePeriodTabs"),
       QLatin1String("periodTab_"), QLatin1String("klineMainChart"), QLatin1String("klineDetail")},
      {QLatin1String("klineSubPanel"), QLatin1String("klinePeriodTabs2"),
       QLatin1String("period2Tab_"), QLatin1String("klineSubChart"), QLatin1String("klineDetail2")},
  };
  return names[static_cast<std::size_t>(chart)];
}

// Both texts are escaped because the label renders rich text. The four values go in through one
// arg call, so a percent sign inside a value is never read as a place marker.
QString valueSpan(const QString &label, const QString &value, const QColor &color) {
  return QStringLiteral("<span style='color:%1'>%2</span>&nbsp;<span style='color:%3'>%4</span>")
      .arg(PqColors::textMuted().name(), label.toHtmlEscaped(), color.name(),
           value.toHtmlEscaped());
}

}  // namespace

// Builds the widgets once, from top to bottom, and ends with a full sync. The main controller must
// exist beforehand, as the detail section and the chart are bound to it; the second chart's
// controller may still be missing.
void KLinePage::_buildLayout() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(_buildTitleBar());

  KLineChartSlot &main = _slot(KLineChartRole::main);
  KLineChartSlot &second = _slot(KLineChartRole::secondary);
  // Both panels are built even for a single view. The second stays without a chart until
  // _placeCharts finds that it is shown.
  for (KLineChartSlot &c : _charts) c.panel = _buildChartPanel(c);
  _dualView = new KLineDualView(main.panel, second.panel, this);
  // Dragging the divider only updates the ratio in memory; settings are saved once it settles, not
  // on each movement.
  _dualView->onRatioChanged = [this](double ratio) { _splitRatio = ratio; };
  _dualView->onRatioSettled = [this] { _saveViewSettings(); };
  outer->addWidget(_dualView, 1);

  _profileStrip = new KLineStockProfileStrip(this);
  _profileStrip->setObjectName(QStringLiteral("klineProfileStrip"));
  connect(_profileStrip, &KLineStockProfileStrip::clicked, this, [this] { _showStockProfile(); });
  outer->addWidget(_profileStrip);

  // One strategy section, or one per chart side by side; they scroll rather
  // than take the chart's height.
  _detailScroll = new QScrollArea(this);
  _detailScroll->setObjectName(QStringLiteral("klineDetailScroll"));
  _detailScroll->setFrameShape(QFrame::NoFrame);
  _detailScroll->setWidgetResizable(true);
  _detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *detailBody = new QWidget;
  // The body must not paint its own background, or it would cover the page's behind the sections.
  detailBody->setAutoFillBackground(false);
  // The sections rebuild when their snapshot changes: the height follows.
  detailBody->installEventFilter(this);
  auto *details = new QHBoxLayout(detailBody);
  details->setContentsMargins(0, 0, 0, 0);
  details->setSpacing(0);
  QPointer<KLinePage> self(this);
  // The sections ask for the strategy through this callback, so they read the current choice each
  // time and get an empty string once the page is gone.
  const auto strategyId = [self] { return self ? self->_signalStrategyId : QString(); };
  for (KLineChartSlot &c : _charts) {
    KLineDetailSection *d = c.detail = new KLineDetailSection(detailBody);
    d->setObjectName(namesOf(c.role).detail);
    // The choice is passed on with the snapshot of the section it was made in, since two sections
    // can show different periods.
    connect(d, &KLineDetailSection::strategyChosen, this,
            [this, d](const QString &id) { _onSignalStrategyChanged(id, d->snapshot()); });
  }
  // The second chart's section follows its controller when the chart is placed.
  main.detail->follow(*main.controller, strategyId);
  _detailDivider = new QWidget(detailBody);
  _detailDivider->setObjectName(QStringLiteral("klineDetailDivider"));
  _detailDivider->setFixedWidth(1);
  details->addWidget(main.detail, 1);
  details->addWidget(_detailDivider);
  details->addWidget(second.detail, 1);
  _detailScroll->setWidget(detailBody);
  _detailScroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(_detailScroll);

  _attachChart(main);
  main.indicators->setController(main.controller.get());

  // The theme controller is shared by the whole application and can outlive this page, hence the
  // guarded pointer. Icons and colours are set in code, so a theme change has to run the syncs
  // again.
  _themeListener = ClientThemeController::instance().addListener([self] {
    if (!self) return;
    self->_styleScrollBars();
    self->_syncControls();
    self->update();
  });
  // Broadcast news affects only the unread mark in the title bar, so the rest of the page isn't
  // synced.
  if (_deps.broadcasts)
    _broadcastListener = _deps.broadcasts->addListener([self](const auto &) {
      if (self) self->_syncTitleBar();
    });
  // The watchlist is one of the sources of displayName, so a change there can alter the title.
  if (_deps.watchlist)
    _watchlistListener = _deps.watchlist->addListener([self](const auto &) {
      if (self) self->_updateTitle();
    });
  // The charts are placed first, because the syncs after it read the state of both panels.
  _placeCharts();
  _updateTitle();
  _styleScrollBars();
  _syncControls();
}

// Slim bars in the theme's colours (the chip rows, day line and sections);
// again only when the theme changes.
void KLinePage::_styleScrollBars() {
  // The areas are found by object name because each chart panel has its own chip row. Chip rows
  // and the day line scroll sideways, the detail area up and down, so a different bar is styled
  // for each.
  for (auto *area : findChildren<QScrollArea *>()) {
    const QString name = area->objectName();
    if (name == QStringLiteral("klineIndicatorScroll") || name == QStringLiteral("klineDayInfo"))
      setSlimScrollBarStyle(area->horizontalScrollBar(), PqColors::textWeak(), 6);
    else if (area == _detailScroll)
      setSlimScrollBarStyle(area->verticalScrollBar(), PqColors::textWeak());
  }
}

// Uses the bar's frame but hides its single-line title, putting in a block with the name row above
// and the price line below. Texts, colours and icons are left to _syncTitleBar.
QWidget *KLinePage::_buildTitleBar() {
  auto *bar = new PqAppBar(QString(), this);
  bar->setObjectName(QStringLiteral("klineTitleBar"));
  bar->titleLabel()->hide();

  auto *block = new QWidget(bar);
  block->setObjectName(QStringLiteral("klineTitleBlock"));
  auto *column = new QVBoxLayout(block);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  _titleRow = new QHBoxLayout;
  _titleRow->setSpacing(6);
  _nameLabel = new QLabel(block);
  _nameLabel->setObjectName(QStringLiteral("klineName"));
  _titleRow->addWidget(_nameLabel);
  _codeLabel = new QLabel(block);
  _codeLabel->setObjectName(QStringLiteral("klineCode"));
  _titleRow->addWidget(_codeLabel, 0, Qt::AlignBottom);
  _switcher = new KLineStockSwitcher(_deps.watchlist, block);
  _switcher->setObjectName(QStringLiteral("klineStockSwitcher"));
  _switcher->setCurrentCode(_code);
  // Two lines share the bar's height: the name row keeps to its share
  // whatever the application style makes of a tool button.
  _switcher->setFixedHeight(kTitleRowHeight);
  connect(_switcher, &KLineStockSwitcher::stockChosen, this,
          [this](const QString &code) { _switchStock(code); });
  _titleRow->addWidget(_switcher);
  // A futures contract has no stock profile, so the button isn't made. Later code tests
  // _infoButton before using it.
  if (!_isFutures) {
    _infoButton =
        titleAction(QStringLiteral("klineProfileInfo"), QStringLiteral("板块与概念"), block);
    _infoButton->setFixedSize(kTitleRowHeight, kTitleRowHeight);
    _infoButton->setIconSize(QSize(16, 16));
    connect(_infoButton, &QToolButton::clicked, this, [this] { _showStockProfile(); });
    _titleRow->addWidget(_infoButton);
  }
  _titleRow->addStretch(1);
  column->addLayout(_titleRow);
  _priceLabel = new QLabel(block);
  _priceLabel->setObjectName(QStringLiteral("klinePriceLine"));
  column->addWidget(_priceLabel);
  // After the back button, in place of the bar's own title.
  if (auto *row = qobject_cast<QBoxLayout *>(bar->layout())) row->insertWidget(2, block, 1);

  _themeButton = titleAction(QStringLiteral("klineTheme"), QString(), bar);
  connect(_themeButton, &QToolButton::clicked, this,
          [] { ClientThemeController::instance().toggle(); });
  _refreshButton = titleAction(QStringLiteral("klineRefresh"), QStringLiteral("刷新数据"), bar);
  connect(_refreshButton, &QToolButton::clicked, this, [this] { _refreshData(); });
  _dualButton = titleAction(QStringLiteral("klineDualView"), QString(), bar);
  connect(_dualButton, &QToolButton::clicked, this, [this] { _toggleDualView(); });
  _broadcastButton = titleAction(QStringLiteral("klineBroadcast"), QStringLiteral("大盘播报"), bar);
  connect(_broadcastButton, &QToolButton::clicked, this,
          [this] { MarketBroadcastPage::show(this); });
  // The dot is a child of the button and so moves with it. In the 40 by 40 button it covers x 27
  // to 35 and y 7 to 15, near the upper right corner, and the radius of 4 makes the 8 pixel square
  // round.
  _broadcastDot = new QWidget(_broadcastButton);
  _broadcastDot->setObjectName(QStringLiteral("klineBroadcastDot"));
  _broadcastDot->setGeometry(27, 7, 8, 8);
  _broadcastDot->setStyleSheet(
      QStringLiteral("background: %1; border-radius: 4px;").arg(PqColors::error().name()));
  _aiButton = titleAction(QStringLiteral("klineAi"), QStringLiteral("AI分析"), bar);
  connect(_aiButton, &QToolButton::clicked, this, [this] { _openAiAnalysis(); });
  _screenshotButton = titleAction(QStringLiteral("klineScreenshot"), QStringLiteral("截图"), bar);
  connect(_screenshotButton, &QToolButton::clicked, this, [this] { _saveWindowScreenshot(); });
  // The actions are added to the bar in the order of this list.
  for (QToolButton *b :
       {_themeButton, _refreshButton, _dualButton, _broadcastButton, _aiButton, _screenshotButton})
    bar->addTrailingWidget(b);
  return bar;
}

// Makes one checkable chip per period of the market. Which chip looks chosen isn't decided here:
// _syncControls compares object names with the slot's period.
QWidget *KLinePage::_buildPeriodTabs(KLineChartSlot &chart) {
  const ChartNames &names = namesOf(chart.role);
  auto *row = new QWidget(this);
  row->setObjectName(names.periodTabs);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 4, 8, 2);
  layout->setSpacing(4);
  for (const auto &p : klinePeriods(_market)) {
    auto *b = new QToolButton(row);
    b->setText(periodLabel(p));
    // Prefix plus code, for instance "periodTab_5m". _syncControls builds the same string to find
    // the chosen chip, so both places must change together.
    b->setObjectName(QString(names.periodTab) + p.code);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumWidth(44);
    // The handler keeps its own copy of the code and the role, and looks up the slot at the time
    // of the click.
    const QString code = p.code;
    connect(b, &QToolButton::clicked, this, [this, code, role = chart.role] {
      _deferPeriodChange(_slot(role), code);
      // Synced straight after the request, so a period still held in pendingPeriod is already
      // highlighted before the chart changes.
      _syncControls();
    });
    layout->addWidget(b);
    chart.periodButtons.push_back(b);
  }
  layout->addStretch(1);
  // The crosshair link sits on the second chart's row.
  if (!chart.isMain()) {
    _linkToggle = new QToolButton(row);
    _linkToggle->setObjectName(QStringLiteral("klineLinkToggle"));
    _linkToggle->setCursor(Qt::PointingHandCursor);
    _linkToggle->setAutoRaise(true);
    _linkToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _linkToggle->setIconSize(QSize(14, 14));
    connect(_linkToggle, &QToolButton::clicked, this,
            [this] { _setCrosshairLinked(!_crosshairLinked); });
    layout->addWidget(_linkToggle);
    // A narrow panel keeps the toggle's icon (its tooltip says the state)
    // rather than squeezing the text to nothing.
    row->installEventFilter(this);
  }
  return row;
}

// Puts the quote line in a scroll area of fixed height, so a long line scrolls sideways instead of
// widening the page. _syncDayInfoBar fills it and decides whether it shows.
QWidget *KLinePage::_buildDayInfoBar() {
  _dayInfoBar = new QScrollArea(this);
  _dayInfoBar->setObjectName(QStringLiteral("klineDayInfo"));
  _dayInfoBar->setFrameShape(QFrame::NoFrame);
  _dayInfoBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _dayInfoBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _dayInfoBar->setWidgetResizable(true);
  _dayInfoBar->setFixedHeight(26);
  _dayInfoBar->viewport()->setAutoFillBackground(false);
  _dayInfoLabel = new QLabel;
  _dayInfoLabel->setObjectName(QStringLiteral("klineDayInfoText"));
  _dayInfoLabel->setTextFormat(Qt::RichText);
  _dayInfoLabel->setContentsMargins(14, 0, 14, 0);
  _dayInfoLabel->setAutoFillBackground(false);
  // The scroll area takes ownership of the label, which is why it was created without a parent.
  _dayInfoBar->setWidget(_dayInfoLabel);
  return _dayInfoBar;
}

// Stacks the period tabs, the indicator chips and, for the main chart, the day line in the panel's
// header. The chart itself comes later through _attachChart, since its controller may not exist
// yet.
KLineChartPanel *KLinePage::_buildChartPanel(KLineChartSlot &chart) {
  QPointer<KLinePage> self(this);
  KLineChartPanel::Hooks hooks;
  // One flag serves both panels, so expanding the navigation in one expands it in the other at the
  // next sync.
  hooks.navExpanded = [self] { return self && self->_navExpanded; };
  hooks.toggleNav = [self] {
    if (!self) return;
    self->_navExpanded = !self->_navExpanded;
    self->_syncControls();
  };
  hooks.help = [self] {
    if (self) self->_openHelp();
  };
  hooks.changed = [self] {
    if (self) self->_saveViewSettings();
  };
  auto *panel = new KLineChartPanel(std::move(hooks), this);
  panel->setObjectName(namesOf(chart.role).panel);
  panel->header()->addWidget(_buildPeriodTabs(chart));
  // The first callback works out the level at each call, because the slot's period changes while
  // the indicator bar stays the same.
  auto *indicators = new KLineIndicatorBar(
      [self, role = chart.role]() -> QString {
        if (!self) return QString();
        return chanLevelForPeriod(self->_market, self->_slot(role).period);
      },
      [self] { return self && !self->chartController().alerts().empty(); },
      [self] {
        if (self) self->_showAlertPanel();
      },
      [self] {
        if (self) self->_saveViewSettings();
      },
      panel);
  chart.indicators = indicators;
  // A narrow panel (side by side) scrolls its chips rather than squeeze them.
  auto *chips = new QScrollArea(panel);
  chips->setObjectName(QStringLiteral("klineIndicatorScroll"));
  chips->setFrameShape(QFrame::NoFrame);
  chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  chips->setWidgetResizable(true);
  chips->setWidget(indicators);
  chips->viewport()->setAutoFillBackground(false);
  indicators->setAutoFillBackground(false);
  // The starting height leaves no room for a scroll bar. The filter installed next adds it when a
  // resize shows that the chips don't fit.
  chips->setFixedHeight(indicators->sizeHint().height());
  chips->installEventFilter(this);
  panel->header()->addWidget(chips);
  if (chart.isMain()) panel->header()->addWidget(_buildDayInfoBar());
  return panel;
}

// Binds a new chart and overlay to the slot's controller, which must already exist. The panel must
// exist too, as it becomes their parent.
void KLinePage::_attachChart(KLineChartSlot &chart) {
  chart.chart = new KLineChart(*chart.controller, chart.panel);
  chart.chart->setObjectName(namesOf(chart.role).chart);
  QPointer<KLinePage> self(this);
  // The role is captured instead of the slot, and the slot is looked up when the crosshair moves.
  chart.chart->onCrosshairChanged = [self, role = chart.role](std::optional<std::int64_t> t) {
    if (self) self->_onCrosshairChanged(self->_slot(role), t);
  };
  chart.chart->onAlertLineDrag = [self](const QString &type, double price) {
    if (self) self->_onAlertLineDrag(type, price);
  };
  chart.panel->setChart(chart.chart, chart.controller.get());
  // The former overlay was bound to a controller by reference, so it goes before its successor is
  // made. On the first call the pointer is null and the delete does nothing.
  delete chart.barOverlay;
  chart.barOverlay = new KLineBarOverlay(*chart.controller, chart.panel);
  chart.panel->setBarOverlay(hiddenUntilCrosshair(chart.barOverlay));
}

// Brings the widgets in line with the view mode, and can be called again whenever the mode
// changes. Before the layout is built there is nothing to place, so it returns.
void KLinePage::_placeCharts() {
  if (!_dualView) return;
  KLineChartSlot &second = _slot(KLineChartRole::secondary);
  const bool dual = _isShown(second);
  // The chart is made only when the second one is to be shown and has none, so repeated calls
  // while it stays up keep the same chart and its callbacks.
  if (dual && !second.chart) {
    _attachChart(second);
    QPointer<KLinePage> self(this);
    second.detail->follow(*second.controller,
                          [self] { return self ? self->_signalStrategyId : QString(); });
  }
  if (!dual) {
    second.panel->setChart(nullptr, nullptr);
    // The overlay reads the second controller, which goes with the mode.
    delete second.barOverlay;
  }
  // With the second view off the bar is given no controller, so it keeps no pointer to one that is
  // about to go.
  second.indicators->setController(dual ? second.controller.get() : nullptr);
  _dualView->setMode(dual ? _dualViewMode : DualViewMode::none);
  _dualView->setRatio(_splitRatio);
}

// The first source with a non-blank name wins: the route, the watchlist, the loaded profile, then
// _stockName, which may itself be empty. Watchlist codes are compared in normalized form, so two
// spellings of one code still match.
QString KLinePage::displayName() const {
  if (_routeName && !_routeName->trimmed().isEmpty()) return _routeName->trimmed();
  if (_deps.watchlist) {
    const QString key = normalizeCode(_code);
    for (const auto &s : _deps.watchlist->state().stocks)
      if (normalizeCode(s.code) == key && !s.name.trimmed().isEmpty()) return s.name.trimmed();
  }
  if (!_profileName.trimmed().isEmpty()) return _profileName.trimmed();
  return _stockName;
}

void KLinePage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The detail area's limit is a share of the page's height, so it has to be worked out again on
  // every resize.
  _fitDetailArea();
}

// Handles three cases: the link toggle's row and the chip rows when resized, and the detail body
// when its layout changes. Events are then passed to the base class, so the widgets still get
// them.
bool KLinePage::eventFilter(QObject *watched, QEvent *event) {
  if (_linkToggle && watched == _linkToggle->parentWidget() && event->type() == QEvent::Resize) {
    auto *row = _linkToggle->parentWidget();
    // The text is restored before measuring, so the hint is that of the full form. Measured with
    // the icon alone, the row would seem to fit and the text would flicker back at the wrong
    // width. A row needing 320 pixels in a width of 300 ends up with the icon only.
    _linkToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const int needed = row->layout()->sizeHint().width();
    if (needed > row->width()) _linkToggle->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  // The chip row grows by its scroll bar only while it needs one.
  if (auto *chips = qobject_cast<QScrollArea *>(watched);
      chips && event->type() == QEvent::Resize && chips->widget()) {
    // Chips that can shrink to 500 pixels at the least in an area 400 wide need the scroll bar,
    // and its height is added below them; in an area 600 wide nothing is added.
    const int needed = chips->widget()->minimumSizeHint().width();
    const int bar = needed > chips->width() ? chips->horizontalScrollBar()->sizeHint().height() : 0;
    chips->setFixedHeight(chips->widget()->sizeHint().height() + bar);
  }
  // Fitting waits for the next turn of the event loop, when the layout has handled its request and
  // the size hint is up to date. With the page as context, the timer is dropped if the page dies
  // first.
  if (_detailScroll && watched == _detailScroll->widget() && event->type() == QEvent::LayoutRequest)
    QTimer::singleShot(0, this, [this] { _fitDetailArea(); });
  return QWidget::eventFilter(watched, event);
}

void KLinePage::_fitDetailArea() {
  if (!_detailScroll) return;
  // As tall as the sections are, but the chart keeps most of the screen.
  const int content = _detailScroll->widget()->sizeHint().height();
  // Stacked charts need the height most.
  const double share = _dualViewMode == DualViewMode::vertical ? kStackedDetailShare : kDetailShare;
  // The smaller of the two wins. Were the share a quarter and the page 800 high, sections needing
  // 300 would get 200 and scroll, while sections needing 120 would get just 120.
  _detailScroll->setFixedHeight(std::min(content, int(height() * share)));
}

void KLinePage::_updateTitle() {
  setWindowTitle(title());
  _syncTitleBar();
}

// Recomputes the whole bar from the page's state, so listeners can call it without saying what
// changed. It may be called before the bar exists, and then does nothing.
void KLinePage::_syncTitleBar() {
  if (!_nameLabel) return;
  const QString name = displayName();
  const QString serverCode = ensureServerCode(_code);
  // A name that merely repeats the code, whatever its case, doesn't count. The server code then
  // takes the name's place and the second label is hidden, so the code isn't shown twice.
  const bool named = !name.isEmpty() && name.compare(_code, Qt::CaseInsensitive) != 0;
  _nameLabel->setText(named ? name : serverCode);
  setStyleSheetIfChanged(_nameLabel, QStringLiteral("color: %1; font-weight: 700; font-size: %2px;")
                                         .arg(PqColors::textPrimary().name())
                                         .arg(qRound(16 * kFontScale)));
  _codeLabel->setText(serverCode);
  _codeLabel->setVisible(named);
  setStyleSheetIfChanged(_codeLabel, QStringLiteral("color: %1; font-size: %2px;")
                                         .arg(PqColors::textMuted().name())
                                         .arg(qRound(11 * kFontScale)));
  if (_infoButton) _infoButton->setIcon(pqIcon(PqIconName::list, PqColors::textSecondary()));

  QString price;
  // A price of zero means there is no quote to show, and the line is hidden. The sign is written
  // separately from the absolute value: a change of -0.2 gives a minus sign followed by the
  // formatted 0.2.
  if (_dayPrice > 0) {
    price = formatNumber(_dayPrice);
    if (_dayChange != 0)
      price += QStringLiteral("  ") + (_dayChange > 0 ? QStringLiteral("+") : QStringLiteral("-")) +
               formatNumber(std::abs(_dayChange)) + QStringLiteral("  ") +
               formatPercent(_dayChangePct);
  }
  _priceLabel->setText(price);
  _priceLabel->setVisible(!price.isEmpty());
  setStyleSheetIfChanged(_priceLabel,
                         QStringLiteral("color: %1; font-weight: 600; font-size: %2px;")
                             .arg(stockColor(_dayChange).name())
                             .arg(qRound(12 * kFontScale)));

  const QColor ink = PqColors::textPrimary();
  const bool light = ClientThemeController::instance().isLight();
  // The icon and the tooltip stand for the theme a click leads to, not the present one.
  _themeButton->setIcon(pqIcon(light ? PqIconName::darkMode : PqIconName::lightMode, ink));
  _themeButton->setToolTip(light ? QStringLiteral("切换黑色主题") : QStringLiteral("切换白色主题"));
  _refreshButton->setIcon(pqIcon(PqIconName::refresh, ink));
  const bool dual = _dualViewMode != DualViewMode::none;
  _dualButton->setIcon(dualViewIcon(dual ? PqColors::accent() : ink));
  // The tooltip names the next step of the cycle: from single to side by side, then stacked, then
  // back to single.
  _dualButton->setToolTip(_dualViewMode == DualViewMode::none ? QStringLiteral("开启左右分屏")
                          : _dualViewMode == DualViewMode::horizontal
                              ? QStringLiteral("切换上下分屏")
                              : QStringLiteral("关闭双视图"));
  // Without a broadcast notifier nothing counts as unread, so the plain icon shows and the dot
  // stays hidden.
  const bool unread = _deps.broadcasts && _deps.broadcasts->state().hasUnread;
  _broadcastButton->setIcon(pqIcon(unread ? PqIconName::megaphoneFilled : PqIconName::megaphone,
                                   unread ? PqColors::error() : ink));
  _broadcastDot->setVisible(unread);
  _aiButton->setIcon(pqIcon(PqIconName::analysis, ink));
  _screenshotButton->setIcon(pqIcon(PqIconName::camera, ink));
}

void KLinePage::_syncDayInfoBar() {
  if (!_dayInfoBar) return;
  // Hidden in both dual modes, and while open, high and low are all zero because no quote has
  // come. One value other than zero is enough to show it.
  const bool shown =
      _dualViewMode == DualViewMode::none && !(_dayOpen == 0 && _dayHigh == 0 && _dayLow == 0);
  _dayInfoBar->setVisible(shown);
  if (!shown) return;
  const QString gap = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
  QString text = valueSpan(QStringLiteral("开"), formatNumber(_dayOpen), PqColors::textPrimary()) +
                 gap + valueSpan(QStringLiteral("高"), formatNumber(_dayHigh), PqColors::rise()) +
                 gap + valueSpan(QStringLiteral("低"), formatNumber(_dayLow), PqColors::fall()) +
                 gap +
                 valueSpan(QStringLiteral("收"), formatNumber(_dayPrice), PqColors::textPrimary());
  // The turnover rate is left out unless it is above zero, so a missing value doesn't read as
  // 0.00%.
  if (_dayTurnoverRate > 0)
    text += gap + valueSpan(QStringLiteral("换手"),
                            QString::number(_dayTurnoverRate, 'f', 2) + QStringLiteral("%"),
                            PqColors::accent());
  // The size goes in first and the text last, since the text may contain percent signs and a later
  // arg call would search it for place markers.
  _dayInfoLabel->setText(QStringLiteral("<span style='font-size:%1px'>%2</span>")
                             .arg(qRound(12 * kFontScale))
                             .arg(text));
}

// Brings the controls in line with the page's fields; callers change the fields first and then
// call this. Before the layout exists there is no _dualView, and the call is ignored.
void KLinePage::_syncControls() {
  if (!_dualView) return;
  KLineChartSlot &main = _slot(KLineChartRole::main);
  KLineChartSlot &second = _slot(KLineChartRole::secondary);
  for (KLineChartSlot &c : _charts) {
    // A period waiting to be applied takes precedence over the one on the chart, so the chip
    // answers the click at once.
    const QString shown = QString(namesOf(c.role).periodTab) + c.pendingPeriod.value_or(c.period);
    for (QToolButton *b : c.periodButtons) styleKLineChip(b, b->objectName() == shown, true);
  }
  const bool dual = _dualViewMode != DualViewMode::none;

  _linkToggle->setText(_crosshairLinked ? QStringLiteral("联动") : QStringLiteral("独立"));
  const QColor linkInk = _crosshairLinked ? PqColors::accent() : PqColors::textMuted();
  _linkToggle->setIcon(pqIcon(_crosshairLinked ? PqIconName::pinFilled : PqIconName::pin, linkInk));
  _linkToggle->setToolTip(_crosshairLinked ? QStringLiteral("十字光标联动中，点按改为独立")
                                           : QStringLiteral("十字光标各自独立，点按改为联动"));
  setStyleSheetIfChanged(
      _linkToggle, QStringLiteral("QToolButton { color: %1; border: none; }").arg(linkInk.name()));

  const QString dataError = QStringLiteral("数据异常，正在重新同步");
  // A data error uses the same cover as loading, and its text wins when both are set. Only
  // otherwise does the wording depend on whether there are two charts.
  main.panel->setLoading(main.loading || main.dataError,
                         main.dataError ? dataError
                         : dual         ? QStringLiteral("正在加载主图...")
                                        : QStringLiteral("正在加载数据，请稍后..."));
  // The second panel's flags may be set while a single view is shown, so they count only in a dual
  // mode.
  second.panel->setLoading(dual && (second.loading || second.dataError),
                           second.dataError ? dataError : QStringLiteral("正在加载副图..."));
  for (KLineChartSlot &c : _charts) c.indicators->sync();
  for (KLineChartSlot &c : _charts) c.panel->sync();
  _syncTitleBar();
  _syncDayInfoBar();

  // Only side-by-side charts get two strategy sections. Stacked charts keep just the main one, and
  // then, as in a single view, it needs no period label to tell it apart.
  const bool sideBySide = _dualViewMode == DualViewMode::horizontal && second.controller;
  main.detail->setPeriodLabel(sideBySide ? std::optional<QString>(periodTitle(_market, main.period))
                                         : std::nullopt);
  second.detail->setPeriodLabel(periodTitle(_market, second.period));
  second.detail->setVisible(sideBySide);
  _detailDivider->setVisible(sideBySide);
  setStyleSheetIfChanged(_detailDivider,
                         QStringLiteral("background: %1;").arg(PqColors::border().name()));
  // Shown only for a stock whose profile has loaded and yields a summary that isn't empty.
  _profileStrip->setVisible(!_isFutures && _profile &&
                            !StockProfileSummary::fromProfile(*_profile).isEmpty());
  // Comes last, because showing or hiding a section changes the content height that the fit is
  // based on.
  _fitDetailArea();
}

// ---------------------------------------------------------------- actions

void KLinePage::_openAiAnalysis() {
  navigatePush(
      aiLocation(_code, displayName().isEmpty() ? _routeName.value_or(QString()) : displayName()));
}

void KLinePage::_openHelp() {
  KLineHelpSheet::show(this);
}

// Opens with the profile already held, if there is one. The work runs in a coroutine whose values
// are passed as parameters, so they stay valid while it is suspended.
void KLinePage::_showStockProfile() {
  if (_isFutures || !_deps.client) return;
  QPointer<KLinePage> self(this);
  [](QPointer<KLinePage> self, std::optional<boost::json::object> profile, StockProfileFetch fetch,
     QString code, QString name) -> QCoro::Task<void> {
    auto showing = showStockProfile(self, std::move(profile), std::move(fetch), code, name);
    auto shown = co_await showing;
    // A profile fetched for the dialog is kept only if the page still has none, so it doesn't
    // replace one that came meanwhile.
    if (self && shown && !self->_profile) self->_setProfile(std::move(shown));
  }(self, _profile, stockProfileFetch(*_deps.client), _code, displayName());
}

void KLinePage::_showAlertPanel() {
  QPointer<KLinePage> self(this);
  // The callback may run after the page has gone, hence the guard. Alerts are reloaded before the
  // sync, since the indicator bars ask whether there are any.
  showAlertPanel(this, _code, _routeName.value_or(QString()), _dayPrice, [self] {
    if (!self) return;
    self->_loadAlertsForStock();
    self->_syncControls();
  });
}

QCoro::Task<void> KLinePage::_fetchStockProfileSummary() {
  if (_isFutures || !_deps.client) co_return;
  QPointer<KLinePage> self(this);
  // The code is remembered because the page can switch to another stock during the fetch; an
  // answer for the former stock is then dropped.
  const QString code = _code;
  auto loading = fetchStockProfileSummary(stockProfileFetch(*_deps.client), code);
  auto profile = co_await loading;
  if (!self || _disposed || !profile || _code != code) co_return;
  _setProfile(std::move(profile));
}

// The profile also supplies a name for displayName, so the title is updated along with the strip.
// Passing no profile clears the name as well.
void KLinePage::_setProfile(std::optional<boost::json::object> profile) {
  _profile = std::move(profile);
  _profileName = _profile ? stockProfileText(*_profile, "name") : QString();
  _profileStrip->setProfile(_profile);
  _updateTitle();
}

QString KLinePage::_screenshotFileName() const {
  // Colons of futures codes are not allowed in file names everywhere.
  QString code = ensureServerCode(_code);
  // If the server code is "A:B:C" and the period "5m", the name starts with "A-B-C_5m_", followed
  // by the local time to the minute.
  code.replace(QLatin1Char(':'), QLatin1Char('-'));
  return code + QLatin1Char('_') + currentPeriod() + QLatin1Char('_') +
         _now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".png");
}

QCoro::Task<void> KLinePage::_saveWindowScreenshot() {
  QPointer<KLinePage> self(this);
  QWidget *win = window();
  // The picture is taken before the path is asked for, so the file dialog can't appear in it.
  const QImage image = win->grab().toImage();
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // The home folder stands in when there is no pictures folder or it can't be created.
  if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::homePath();
  const QString path = chooseScreenshotPath(win, QDir(folder).filePath(_screenshotFileName()));
  // The page may have been closed while the path was being chosen, so self is tested before any
  // member is used. An empty path means there is nothing to save, and no message is shown.
  if (!self || path.isEmpty()) co_return;
  QImageWriter writer(path, "png");
  // A failed write is both logged and shown with the writer's own reason, and the success message
  // is skipped.
  if (!writer.write(image)) {
    logLine(QStringLiteral("[kline] screenshot not written: ") + writer.errorString());
    _toast(kScreenshotFailedText + QStringLiteral(": ") + writer.errorString());
    co_return;
  }
  _toast(QStringLiteral("截图已保存"));
}

}  // namespace pq
