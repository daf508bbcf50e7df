// The K-line screen's plain layout: the bar with the title, the period tabs,
// the day quote and the chart area (one chart, or two in dual view).
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

QToolButton *tabButton(const QString &text, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setText(text);
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumWidth(52);
  return b;
}

QString signedText(double v, int decimals, const char *suffix = "") {
  return (v > 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', decimals) +
         QString::fromUtf8(suffix);
}

}  // namespace

void KLinePage::_buildLayout() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *bar = new PqAppBar(QString(), this);
  _titleLabel = bar->titleLabel();
  QToolButton *refresh = bar->addAction(PqIconName::refresh, QStringLiteral("刷新"));
  refresh->setObjectName(QStringLiteral("klineRefresh"));
  connect(refresh, &QToolButton::clicked, this, [this] { _refreshData(); });
  outer->addWidget(bar);

  auto *row = new QWidget(this);
  row->setObjectName(QStringLiteral("klinePeriodRow"));
  _periodRow = new QHBoxLayout(row);
  _periodRow->setContentsMargins(12, 4, 12, 4);
  _periodRow->setSpacing(4);
  for (const auto &p : klinePeriods(_market)) {
    QToolButton *b = tabButton(p.code == QLatin1String("1d") ? QStringLiteral("日K") : p.label, row);
    b->setObjectName(QStringLiteral("periodTab_") + p.code);
    const QString code = p.code;
    connect(b, &QToolButton::clicked, this, [this, code] {
      _deferPeriodChange(true, code);
      _syncControls();
    });
    _periodRow->addWidget(b);
    _periodButtons.push_back(b);
  }
  _periodRow->addSpacing(16);
  _quoteLabel = new QLabel(row);
  _quoteLabel->setObjectName(QStringLiteral("klineDayQuote"));
  _periodRow->addWidget(_quoteLabel);
  _periodRow->addStretch(1);
  _loadingLabel = new QLabel(QStringLiteral("加载中…"), row);
  _loadingLabel->setObjectName(QStringLiteral("klineLoading"));
  _periodRow->addWidget(_loadingLabel);
  _dualButton = tabButton(QStringLiteral("双图"), row);
  _dualButton->setObjectName(QStringLiteral("klineDualView"));
  connect(_dualButton, &QToolButton::clicked, this, [this] { _toggleDualView(); });
  _periodRow->addWidget(_dualButton);
  outer->addWidget(row);

  _periodBar2 = new QWidget(this);
  auto *row2 = new QHBoxLayout(_periodBar2);
  row2->setContentsMargins(12, 0, 12, 4);
  row2->setSpacing(4);
  row2->addWidget(new QLabel(QStringLiteral("副图"), _periodBar2));
  for (const auto &p : klinePeriods(_market)) {
    QToolButton *b =
        tabButton(p.code == QLatin1String("1d") ? QStringLiteral("日K") : p.label, _periodBar2);
    b->setObjectName(QStringLiteral("period2Tab_") + p.code);
    const QString code = p.code;
    connect(b, &QToolButton::clicked, this, [this, code] {
      _deferPeriodChange(false, code);
      _syncControls();
    });
    row2->addWidget(b);
    _periodButtons2.push_back(b);
  }
  row2->addStretch(1);
  outer->addWidget(_periodBar2);

  _splitter = new QSplitter(this);
  _splitter->setChildrenCollapsible(false);
  _chart = _makeChart(_chartController, true);
  _splitter->addWidget(_chart);
  outer->addWidget(_splitter, 1);

  QPointer<KLinePage> self(this);
  _themeListener = ClientThemeController::instance().addListener([self] {
    if (self) self->_syncControls();
  });
  _placeCharts();
  _updateTitle();
  _syncControls();
}

KLineChart *KLinePage::_makeChart(KLineController &controller, bool main) {
  auto *chart = new KLineChart(controller, _splitter);
  chart->setObjectName(main ? QStringLiteral("klineMainChart") : QStringLiteral("klineSubChart"));
  QPointer<KLinePage> self(this);
  chart->onCrosshairChanged = [self, main](std::optional<std::int64_t> t) {
    if (!self) return;
    if (main)
      self->_onMainCrosshairChanged(t);
    else
      self->_onSubCrosshairChanged(t);
  };
  chart->onAlertLineDrag = [self](const QString &type, double price) {
    if (self) self->_onAlertLineDrag(type, price);
  };
  return chart;
}

void KLinePage::_placeCharts() {
  if (!_splitter) return;
  const bool dual = _dualViewMode != DualViewMode::none && _secondaryController;
  if (dual && !_chart2) {
    _chart2 = _makeChart(*_secondaryController, false);
    _splitter->addWidget(_chart2);
  }
  _splitter->setOrientation(_dualViewMode == DualViewMode::vertical ? Qt::Vertical
                                                                     : Qt::Horizontal);
  if (dual) {
    const int total = 1000;
    _splitter->setSizes({int(total * _splitRatio), total - int(total * _splitRatio)});
  }
}

void KLinePage::_updateTitle() {
  const QString t = title();
  setWindowTitle(t);
  if (_titleLabel) _titleLabel->setText(t);
}

void KLinePage::_syncControls() {
  if (!_quoteLabel) return;
  const QString shown = _pendingPeriod.value_or(_currentPeriod);
  for (QToolButton *b : _periodButtons)
    b->setChecked(b->objectName() == QStringLiteral("periodTab_") + shown);
  const QString shown2 = _pendingPeriod2.value_or(_currentPeriod2);
  for (QToolButton *b : _periodButtons2)
    b->setChecked(b->objectName() == QStringLiteral("period2Tab_") + shown2);
  const bool dual = _dualViewMode != DualViewMode::none;
  _periodBar2->setVisible(dual);
  _dualButton->setChecked(dual);
  _loadingLabel->setVisible(_loading || (dual && _loading2));

  const QColor colour = _dayChange > 0   ? PqColors::rise()
                        : _dayChange < 0 ? PqColors::fall()
                                         : PqColors::textPrimary();
  QString text;
  if (_dayPrice > 0) {
    text = QString::number(_dayPrice, 'f', 2);
    if (!_isFutures)
      text += QStringLiteral("  ") + signedText(_dayChange, 2) + QStringLiteral("  ") +
              signedText(_dayChangePct, 2, "%");
    if (_dayHigh > 0)
      text += QStringLiteral("   高 %1  低 %2  开 %3")
                  .arg(_dayHigh, 0, 'f', 2)
                  .arg(_dayLow, 0, 'f', 2)
                  .arg(_dayOpen, 0, 'f', 2);
  }
  _quoteLabel->setText(text);
  _quoteLabel->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colour.name()));
  _loadingLabel->setStyleSheet(QStringLiteral("color: %1;").arg(PqColors::textMuted().name()));
}

}  // namespace pq
