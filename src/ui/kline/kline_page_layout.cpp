// The K-line screen's layout: the title bar, one chart or two split by a
// divider, each under its header row (period tabs, indicator chips and, for
// the main chart, the day quote, wrapping when narrow), and under them the
// area of the strategy sections and the profile, folded to one line or
// unfolded to a height shared with the charts.
#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/store/code_forms.h"
#include "data/util/format.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/chart/intraday_chart.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_bar_overlay.h"
#include "ui/kline/kline_chart_panel.h"
#include "ui/kline/kline_detail_area.h"
#include "ui/kline/kline_detail_section.h"
#include "ui/kline/kline_detail_summary.h"
#include "ui/kline/kline_dual_view.h"
#include "ui/kline/kline_indicator_bar.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_stock_profile.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_flow_layout.h"
#include "ui/widgets/pq_format.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_scroll_area.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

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

// A new overlay with nothing to show is only "not visible" while its parent
// is hidden; hidden explicitly, it stays so until a crosshair gives it a bar.
KLineBarOverlay *hiddenUntilCrosshair(KLineBarOverlay *overlay) {
  if (overlay->segments().empty()) overlay->hide();
  return overlay;
}

// The object names of a chart's widgets, by KLineChartRole (tests and
// style sheets find them so).
struct ChartNames {
  QLatin1String panel, periodTab, chart;
};

const ChartNames &namesOf(KLineChartRole chart) {
  static const ChartNames names[] = {
      {QLatin1String("klineMainPanel"), QLatin1String("periodTab_"),
       QLatin1String("klineMainChart")},
      {QLatin1String("klineSubPanel"), QLatin1String("period2Tab_"),
       QLatin1String("klineSubChart")},
  };
  return names[static_cast<std::size_t>(chart)];
}

QString valueSpan(const QString &label, const QString &value, const QColor &color) {
  return QStringLiteral(
             "<span style='font-size:%1px'><span style='color:%2'>%3</span>&nbsp;"
             "<span style='color:%4'>%5</span></span>")
      .arg(qRound(12 * kFontScale))
      .arg(PqColors::textMuted().name(), label.toHtmlEscaped(), color.name(),
           value.toHtmlEscaped());
}

}  // namespace

void KLinePage::_buildLayout() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _titleBar = _buildTitleBar();
  outer->addWidget(_titleBar);

  KLineChartSlot &main = _slot(KLineChartRole::main);
  KLineChartSlot &second = _slot(KLineChartRole::secondary);
  for (KLineChartSlot &c : _charts) c.panel = _buildChartPanel(c);
  _dualView = new KLineDualView(main.panel, second.panel, this);
  _dualView->onRatioChanged = [this](double ratio) { _splitRatio = ratio; };
  _dualView->onRatioSettled = [this] { _saveViewSettings(); };
  _dualView->onHeadersChanged = [this] { _followShownMode(); };
  outer->addWidget(_dualView, 1);

  _buildDetailArea();
  outer->addWidget(_detailArea);

  _attachChart(main);
  main.indicators->setController(main.controller.get());
  if (main.intraday) _placeIntraday(main);

  // The watchlist's neighbours and F5 between 分时 and the K-line period,
  // whatever in the screen has the keys (or nothing has them); an overlay
  // over it that has them keeps the keys.
  std::vector<QShortcut *> keys;
  const auto key = [&](Qt::Key k, std::function<void()> action) {
    auto *shortcut = new QShortcut(QKeySequence(k), this);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
    keys.push_back(shortcut);
  };
  key(Qt::Key_PageUp, [this] { _openNeighbourStock(-1); });
  key(Qt::Key_PageDown, [this] { _openNeighbourStock(1); });
  key(Qt::Key_F5, [this] { _toggleIntraday(); });
  connect(qApp, &QApplication::focusChanged, this, [this, keys](QWidget *, QWidget *now) {
    const bool ours = !now || now == this || isAncestorOf(now);
    for (QShortcut *s : keys) s->setEnabled(ours);
  });

  QPointer<KLinePage> self(this);
  _themeListener = ClientThemeController::instance().addListener([self] {
    if (!self) return;
    self->_styleScrollBars();
    self->_syncControls();
    self->update();
  });
  if (_deps.broadcasts)
    _broadcastListener = _deps.broadcasts->addListener([self](const auto &) {
      if (self) self->_syncTitleBar();
    });
  if (_deps.watchlist)
    _watchlistListener = _deps.watchlist->addListener([self](const auto &) {
      if (self) self->_updateTitle();
    });
  _placeCharts();
  setWindowTitle(title());
  _styleScrollBars();
  _syncControls();
}

void KLinePage::_buildDetailArea() {
  _detailArea = new KLineDetailArea(this);
  _detailArea->setExpanded(_detailExpanded);
  _detailArea->onToggled = [this](bool expanded) { _setDetailExpanded(expanded); };
  _detailArea->onContentChanged = [this] { _fitDetailArea(); };
  _detailArea->handle()->onDrag = [this](int distance) { _dragDetailHandle(distance); };
  connect(_detailArea->profileStrip(), &KLineStockProfileStrip::clicked, this,
          [this] { _showStockProfile(); });
  for (KLineChartSlot &c : _charts) {
    KLineDetailSection *d = c.detail = _detailArea->section(c.role);
    KLineDetailSummary *s = c.summary = _detailArea->summary(c.role);
    const auto choose = [this, d](const QString &id) {
      _onSignalStrategyChanged(id, d->snapshot());
    };
    connect(d, &KLineDetailSection::strategyChosen, this, choose);
    connect(s, &KLineDetailSummary::strategyChosen, this, choose);
    connect(d, &KLineDetailSection::modelChanged, s,
            [d, s] { s->setModel(d->model(), d->periodLabel()); });
    s->setModel(d->model(), d->periodLabel());
    const auto watch = [this](QWidget *sheet) { _watchSheet(sheet); };
    connect(d, &KLineDetailSection::sheetOpened, this, watch);
    connect(s, &KLineDetailSummary::sheetOpened, this, watch);
  }
  // The second chart's section follows its controller when the chart is placed.
  QPointer<KLinePage> self(this);
  _slot(KLineChartRole::main).detail->follow(*_slot(KLineChartRole::main).controller, [self] {
    return self ? self->_signalStrategyId : QString();
  });
}

// Slim bars in the theme's colours; again only when the theme changes.
void KLinePage::_styleScrollBars() {
  if (_detailArea)
    setSlimScrollBarStyle(_detailArea->scrollArea()->verticalScrollBar(), PqColors::textWeak());
}

QToolButton *KLinePage::_addPeriodTab(KLineChartSlot &chart, const QString &label,
                                      const QString &objectName) {
  PqFlowLayout *row = chart.panel->headerRow();
  auto *b = new QToolButton(row->parentWidget());
  b->setText(label);
  b->setObjectName(objectName);
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumWidth(44);
  row->addWidget(b);
  return b;
}

void KLinePage::_buildPeriodTabs(KLineChartSlot &chart) {
  if (chart.isMain()) _buildIntradayTab(chart);
  for (const auto &p : klinePeriods(_market)) {
    QToolButton *b =
        _addPeriodTab(chart, periodLabel(p), QString(namesOf(chart.role).periodTab) + p.code);
    const QString code = p.code;
    connect(b, &QToolButton::clicked, this, [this, code, role = chart.role] {
      // From 分时, a period tab goes back to the K-line chart.
      _setIntraday(_slot(role), false);
      _deferPeriodChange(_slot(role), code);
      _syncControls();
    });
    chart.periodButtons.push_back(b);
  }
}

void KLinePage::_buildDayInfoBar(PqFlowLayout *row) {
  // Each value with its label is one piece: a narrow header wraps between
  // pieces and never cuts one.
  for (int i = 0; i < 5; ++i) {
    row->addGap(i == 0 ? 12 : 6);
    auto *part = new QLabel(row->parentWidget());
    part->setObjectName(QStringLiteral("klineDayInfo"));
    part->setTextFormat(Qt::RichText);
    part->hide();
    row->addWidget(part);
    _dayInfoParts.push_back(part);
  }
}

KLineChartPanel *KLinePage::_buildChartPanel(KLineChartSlot &chart) {
  QPointer<KLinePage> self(this);
  KLineChartPanel::Hooks hooks;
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
  chart.panel = panel;
  _buildPeriodTabs(chart);
  chart.indicators = new KLineIndicatorBar(
      panel->headerRow(),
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
      });
  if (chart.isMain()) {
    _buildDayInfoBar(panel->headerRow());
  } else {
    // The crosshair link sits at the second chart's top right.
    _linkToggle = new QToolButton(panel);
    _linkToggle->setObjectName(QStringLiteral("klineLinkToggle"));
    _linkToggle->setCursor(Qt::PointingHandCursor);
    _linkToggle->setAutoRaise(true);
    _linkToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _linkToggle->setIconSize(QSize(14, 14));
    connect(_linkToggle, &QToolButton::clicked, this,
            [this] { _setCrosshairLinked(!_crosshairLinked); });
    panel->setHeaderTrailing(_linkToggle);
    panel->header()->installEventFilter(this);
  }
  return panel;
}

void KLinePage::_attachChart(KLineChartSlot &chart) {
  chart.chart = new KLineChart(*chart.controller, chart.panel);
  chart.chart->setObjectName(namesOf(chart.role).chart);
  // Which chart the keys go back to when a sheet closes.
  chart.chart->installEventFilter(this);
  QPointer<KLinePage> self(this);
  chart.chart->onCrosshairChanged = [self, role = chart.role](std::optional<std::int64_t> t) {
    if (self) self->_onCrosshairChanged(self->_slot(role), t);
  };
  chart.chart->onAlertLineDrag = [self](const QString &type, double price) {
    if (self) self->_onAlertLineDrag(type, price);
  };
  chart.panel->setChart(chart.chart, chart.controller.get());
  delete chart.barOverlay;
  chart.barOverlay = new KLineBarOverlay(*chart.controller, chart.panel);
  chart.panel->setBarOverlay(hiddenUntilCrosshair(chart.barOverlay));
}

DualViewMode KLinePage::shownDualViewMode() const {
  if (_dualViewMode == DualViewMode::vertical && !_stackingFits()) return DualViewMode::horizontal;
  return _dualViewMode;
}

bool KLinePage::_stackingFits() const {
  if (!_dualView || !_titleBar || !_detailArea) return true;
  // Measured with the area folded: unfolding it never moves the charts.
  return _dualView->stackingFits(
      QSize(width(), height() - _titleBar->sizeHint().height() - _detailArea->collapsedHeight()));
}

void KLinePage::_placeCharts() {
  if (!_dualView) return;
  KLineChartSlot &second = _slot(KLineChartRole::secondary);
  const bool dual = _isShown(second);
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
  second.indicators->setController(dual ? second.controller.get() : nullptr);
  _dualView->setMode(dual ? shownDualViewMode() : DualViewMode::none);
  _dualView->setRatio(_splitRatio);
}

void KLinePage::_onDualViewButton() {
  // Stacking is skipped where it does not fit: the next step closes.
  if (_dualViewMode == DualViewMode::horizontal && !_stackingFits())
    _dualViewMode = DualViewMode::vertical;
  _toggleDualView();
}

void KLinePage::_followShownMode() {
  if (!_dualView) return;
  const DualViewMode shown =
      _isShown(_slot(KLineChartRole::secondary)) ? shownDualViewMode() : DualViewMode::none;
  if (shown != _dualView->mode()) {
    _placeCharts();
    _syncControls();
    return;
  }
  // Of the title bar only the dual button's tooltip follows the size.
  _syncDualButtonTip();
  _fitDetailArea();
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
  _followShownMode();
}

bool KLinePage::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Hide) _sheetHidden(watched);
  if (event->type() == QEvent::FocusIn)
    for (const KLineChartSlot &c : _charts)
      if (watched == c.chart || (watched && watched == c.intradayChart)) _focusedChart = c.role;
  if (const KLineChartPanel *second = _slot(KLineChartRole::secondary).panel;
      event->type() == QEvent::Resize && second && watched == second->header())
    _fitLinkToggle();
  return QWidget::eventFilter(watched, event);
}

void KLinePage::_fitLinkToggle() {
  // The toggle keeps its text while the period tabs still fit beside it;
  // narrower, its icon alone (the tooltip says the state) rather than
  // pushing a tab onto another line.
  const KLineChartSlot &second = _slot(KLineChartRole::secondary);
  const PqFlowLayout *row = second.panel->headerRow();
  const QMargins m = row->contentsMargins();
  // Measured as the row places them: a tab is never narrower than its minimum.
  int tabs = m.left() + m.right() - row->spacing();
  for (const QToolButton *b : second.periodButtons)
    tabs += row->spacing() + b->sizeHint().expandedTo(b->minimumSize()).width();
  // The header sets the toggle beside the row, its spacing between them.
  QWidget *header = second.panel->header();
  _linkToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  if (tabs + header->layout()->spacing() + _linkToggle->sizeHint().width() > header->width())
    _linkToggle->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

int KLinePage::_mostDetailHeight() const {
  // What the charts' canvases keep: kLeastChartShare of the screen.
  const int total = height();
  const int chrome = _titleBar->sizeHint().height() + _dualView->chromeHeight(width());
  return total - chrome - int(std::ceil(kLeastChartShare * total));
}

void KLinePage::_fitDetailArea() {
  if (!_detailArea) return;
  int h = _detailArea->collapsedHeight();
  if (_detailExpanded) {
    const int least = std::max(KLineSplitDivider::kThickness + _detailArea->collapsedHeight(),
                               std::min(_detailArea->leastExpandedHeight(), _mostDetailHeight()));
    const int most = std::max(least, _mostDetailHeight());
    h = std::clamp(_detailHeight.value_or(_detailArea->naturalExpandedHeight()), least, most);
  }
  if (_detailArea->minimumHeight() != h || _detailArea->maximumHeight() != h)
    _detailArea->setFixedHeight(h);
}

void KLinePage::_setDetailExpanded(bool expanded) {
  _detailExpanded = expanded;
  _detailArea->setExpanded(expanded);
  _saveViewSettings();
  _fitDetailArea();
}

void KLinePage::_dragDetailHandle(int distance) {
  // Down gives the charts the height, up the area; the wish keeps to the
  // limits so that a drag back answers at once.
  _detailHeight = _detailArea->height() - distance;
  _fitDetailArea();
  _detailHeight = _detailArea->minimumHeight();
}

void KLinePage::_updateTitle() {
  setWindowTitle(title());
  _syncTitleBar();
}

void KLinePage::_syncDayInfoBar() {
  if (_dayInfoParts.empty()) return;
  const bool shown = !(_dayOpen == 0 && _dayHigh == 0 && _dayLow == 0);
  const struct {
    QString label, value;
    QColor colour;
    bool shown;
  } parts[] = {
      {QStringLiteral("开"), formatNumber(_dayOpen), PqColors::textPrimary(), shown},
      {QStringLiteral("高"), formatNumber(_dayHigh), PqColors::rise(), shown},
      {QStringLiteral("低"), formatNumber(_dayLow), PqColors::fall(), shown},
      {QStringLiteral("收"), formatNumber(_dayPrice), PqColors::textPrimary(), shown},
      {QStringLiteral("换手"), QString::number(_dayTurnoverRate, 'f', 2) + QStringLiteral("%"),
       PqColors::accent(), shown && _dayTurnoverRate > 0},
  };
  for (std::size_t i = 0; i < _dayInfoParts.size(); ++i) {
    QLabel *part = _dayInfoParts[i];
    const QString text = valueSpan(parts[i].label, parts[i].value, parts[i].colour);
    if (part->text() != text) part->setText(text);
    if (part->isHidden() == parts[i].shown) part->setVisible(parts[i].shown);
  }
}

void KLinePage::_syncControls() {
  if (!_dualView) return;
  KLineChartSlot &main = _slot(KLineChartRole::main);
  KLineChartSlot &second = _slot(KLineChartRole::secondary);
  for (KLineChartSlot &c : _charts) {
    const QString shown = QString(namesOf(c.role).periodTab) + c.pendingPeriod.value_or(c.period);
    for (QToolButton *b : c.periodButtons)
      styleKLineChip(b, !c.intraday && b->objectName() == shown, true);
    if (c.intradayTab) styleKLineChip(c.intradayTab, c.intraday, true);
  }
  const bool dual = _dualViewMode != DualViewMode::none;

  _linkToggle->setText(_crosshairLinked ? QStringLiteral("联动") : QStringLiteral("独立"));
  const QColor linkInk = _crosshairLinked ? PqColors::accent() : PqColors::textMuted();
  _linkToggle->setIcon(pqIcon(_crosshairLinked ? PqIconName::pinFilled : PqIconName::pin, linkInk));
  _linkToggle->setToolTip(_crosshairLinked ? QStringLiteral("十字光标联动中，点按改为独立")
                                           : QStringLiteral("十字光标各自独立，点按改为联动"));
  setStyleSheetIfChanged(
      _linkToggle, QStringLiteral("QToolButton { color: %1; border: none; }").arg(linkInk.name()));
  _fitLinkToggle();

  const QString dataError = QStringLiteral("数据异常，正在重新同步");
  main.panel->setLoading(main.loading || main.dataError,
                         main.dataError ? dataError
                         : dual         ? QStringLiteral("正在加载主图...")
                                        : QStringLiteral("正在加载数据，请稍后..."));
  second.panel->setLoading(dual && (second.loading || second.dataError),
                           second.dataError ? dataError : QStringLiteral("正在加载副图..."));
  for (KLineChartSlot &c : _charts) c.indicators->sync();
  for (KLineChartSlot &c : _charts) c.panel->sync();
  _syncTitleBar();
  _syncDayInfoBar();

  // Side by side, each chart's section (and its line, folded) under it,
  // named by its period.
  const bool sideBySide = second.controller && shownDualViewMode() == DualViewMode::horizontal;
  main.detail->setPeriodLabel(sideBySide ? std::optional<QString>(periodTitle(_market, main.period))
                                         : std::nullopt);
  second.detail->setPeriodLabel(periodTitle(_market, second.period));
  _detailArea->setSideBySide(sideBySide);
  _syncProfileShown();
  _fitDetailArea();
}

}  // namespace pq
