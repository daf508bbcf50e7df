// The K-line screen's title bar: the name and code with the stock switcher
// and the profile button, the day's price under them, and the actions.
#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/store/code_forms.h"
#include "data/util/format.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_stock_switcher.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_format.h"
#include "ui/widgets/pq_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kTitleRowHeight = 24;

// Two panes side by side: the dual-view action's icon (no such line icon in
// the shared set).
QIcon dualViewIcon(const QColor &ink) {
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

}  // namespace

QWidget *KLinePage::_buildTitleBar() {
  auto *bar = new PqAppBar(QString(), this);
  bar->setObjectName(QStringLiteral("klineTitleBar"));
  bar->titleLabel()->hide();
  // Two short lines beside the actions: as tall as they need, no taller.
  bar->setMinimumHeight(0);
  bar->setMaximumHeight(QWIDGETSIZE_MAX);
  bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto *block = new QWidget(bar);
  block->setObjectName(QStringLiteral("klineTitleBlock"));
  auto *column = new QVBoxLayout(block);
  column->setContentsMargins(0, 2, 0, 2);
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
  // A contract or an index has no company profile to show.
  if (!_isFutures && !isIndexCode(_code)) {
    _infoButton =
        barIconButton(QStringLiteral("板块与概念"), block, QStringLiteral("klineProfileInfo"));
    _infoButton->setFixedSize(kTitleRowHeight, kTitleRowHeight);
    _infoButton->setIconSize(QSize(16, 16));
    connect(_infoButton, &QToolButton::clicked, this, [this] { _showStockProfile(); });
    _titleRow->addWidget(_infoButton);
  }
  _titleRow->addStretch(1);
  column->addLayout(_titleRow);
  _priceLabel = new QLabel(block);
  _priceLabel->setObjectName(QStringLiteral("klinePriceLine"));
  // A stock's line is kept while its price is not known yet: the bar does
  // not grow under the charts when it arrives (a contract has none).
  QSizePolicy keep = _priceLabel->sizePolicy();
  keep.setRetainSizeWhenHidden(!_isFutures);
  _priceLabel->setSizePolicy(keep);
  column->addWidget(_priceLabel);
  // After the back button, in place of the bar's own title.
  if (auto *row = qobject_cast<QBoxLayout *>(bar->layout())) row->insertWidget(2, block, 1);

  // In this order at the right end; the bar itself recolours the icons that
  // never change, the others follow the state in _syncTitleBar.
  _themeButton = barIconButton(QString(), bar, QStringLiteral("klineTheme"));
  connect(_themeButton, &QToolButton::clicked, this,
          [] { ClientThemeController::instance().toggle(); });
  bar->addTrailingWidget(_themeButton);
  _refreshButton = bar->addAction(PqIconName::refresh, QStringLiteral("刷新数据"));
  _refreshButton->setObjectName(QStringLiteral("klineRefresh"));
  connect(_refreshButton, &QToolButton::clicked, this, [this] { _refreshData(); });
  _dualButton = barIconButton(QString(), bar, QStringLiteral("klineDualView"));
  connect(_dualButton, &QToolButton::clicked, this, [this] { _onDualViewButton(); });
  bar->addTrailingWidget(_dualButton);
  _broadcastButton =
      barIconButton(QStringLiteral("大盘播报"), bar, QStringLiteral("klineBroadcast"));
  connect(_broadcastButton, &QToolButton::clicked, this, [this] { _openBroadcasts(); });
  bar->addTrailingWidget(_broadcastButton);
  _broadcastDot = new QWidget(_broadcastButton);
  _broadcastDot->setObjectName(QStringLiteral("klineBroadcastDot"));
  _broadcastDot->setGeometry(27, 7, 8, 8);
  _broadcastDot->setStyleSheet(
      QStringLiteral("background: %1; border-radius: 4px;").arg(PqColors::error().name()));
  _aiButton = bar->addAction(PqIconName::analysis, QStringLiteral("AI分析"));
  _aiButton->setObjectName(QStringLiteral("klineAi"));
  connect(_aiButton, &QToolButton::clicked, this, [this] { _openAiAnalysis(); });
  _screenshotButton = bar->addAction(PqIconName::camera, QStringLiteral("截图"));
  _screenshotButton->setObjectName(QStringLiteral("klineScreenshot"));
  connect(_screenshotButton, &QToolButton::clicked, this, [this] { _saveWindowScreenshot(); });
  return bar;
}

void KLinePage::_syncTitleBar() {
  if (!_nameLabel) return;
  const QString name = displayName();
  const QString serverCode = ensureServerCode(_code);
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
  _themeButton->setIcon(pqIcon(light ? PqIconName::darkMode : PqIconName::lightMode, ink));
  _themeButton->setToolTip(light ? QStringLiteral("切换黑色主题") : QStringLiteral("切换白色主题"));
  const bool dual = _dualViewMode != DualViewMode::none;
  _dualButton->setIcon(dualViewIcon(dual ? PqColors::accent() : ink));
  _syncDualButtonTip();
  const bool unread = _deps.broadcasts && _deps.broadcasts->state().hasUnread;
  _broadcastButton->setIcon(pqIcon(unread ? PqIconName::megaphoneFilled : PqIconName::megaphone,
                                   unread ? PqColors::error() : ink));
  _broadcastDot->setVisible(unread);
}

void KLinePage::_syncDualButtonTip() {
  // Where the charts cannot stack, the button's next step closes the view.
  _dualButton->setToolTip(_dualViewMode == DualViewMode::none ? QStringLiteral("开启左右分屏")
                          : _dualViewMode == DualViewMode::horizontal && _stackingFits()
                              ? QStringLiteral("切换上下分屏")
                              : QStringLiteral("关闭双视图"));
}

}  // namespace pq
