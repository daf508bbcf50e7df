#include "ui/kline/kline_indicator_bar.h"

#include "chart/chart_colors.h"
#include "chart/kline_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"

#include "ui/widgets/pq_flow_layout.h"

#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace pq {
namespace {

QIcon dotIcon(QRgb color) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(color));
  p.drawEllipse(QRectF(4, 4, 8, 8));
  return QIcon(pm);
}

}  // namespace

void styleKLineChip(QToolButton *button, bool on, bool bold) {
  const QString accent = PqColors::accent().name();
  const QString sheet =
      on ? QStringLiteral(
               "QToolButton { color: %1; border: 1px solid %1; border-radius: 6px;"
               " background: rgba(33,150,243,0.14); padding: 2px 4px; %2 }")
               .arg(accent, bold ? QStringLiteral("font-weight: 700;") : QString())
         : QStringLiteral(
               "QToolButton { color: %1; border: 1px solid transparent;"
               " border-radius: 6px; background: transparent; padding: 2px 4px; }"
               "QToolButton:hover { border-color: %2; }")
               .arg(PqColors::textSecondary().name(), PqColors::border().name());
  setStyleSheetIfChanged(button, sheet);
  button->setChecked(on);
}

const std::vector<int> &KLineIndicatorBar::maPeriods() {
  static const std::vector<int> periods{5, 10, 20, 30, 60};
  return periods;
}

KLineIndicatorBar::KLineIndicatorBar(PqFlowLayout *row, std::function<QString()> level,
                                     std::function<bool()> hasAlerts,
                                     std::function<void()> onAlerts, std::function<void()> changed)
    : QObject(row->parentWidget()),
      _level(std::move(level)),
      _hasAlerts(std::move(hasAlerts)),
      _onAlerts(std::move(onAlerts)),
      _changed(std::move(changed)),
      _row(row) {
  setObjectName(QStringLiteral("klineIndicatorBar"));
  QWidget *host = row->parentWidget();
  // Apart from the period tabs before them.
  if (row->count() > 0) row->addGap(10);
  _addChip(QStringLiteral("笔"), [](KLineController &c) { c.toggleBi(); });
  _addChip(QStringLiteral("中枢"), [](KLineController &c) { c.toggleZhongShu(); });
  _addChip(QStringLiteral("跳空"), [](KLineController &c) { c.toggleGap(); });
  _addChip(QStringLiteral("预警"), [this](KLineController &) {
    if (_onAlerts) _onAlerts();
  });
  _addChip(QStringLiteral("价"), [](KLineController &c) { c.toggleGridPrice(); });
  _addChip(QStringLiteral("大"), [](KLineController &c) { c.toggleHigherLevelBi(); });
  _addChip(QStringLiteral("小"), [](KLineController &c) { c.toggleLowerLevelBi(); });
  _separator = new QWidget(host);
  _separator->setObjectName(QStringLiteral("indicatorSeparator"));
  _separator->setFixedSize(1, 16);
  _row->addGap(2);
  _row->addWidget(_separator);
  _row->keepWithNext(_separator);
  _row->addGap(2);
  for (int period : maPeriods()) {
    QToolButton *b = _addChip(QStringLiteral("MA") + QString::number(period),
                              [period](KLineController &c) { c.toggleMA(period); });
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(8, 8));
    _maChips.push_back(b);
  }
}

QToolButton *KLineIndicatorBar::_addChip(const QString &text,
                                         std::function<void(KLineController &)> action) {
  auto *b = new QToolButton(_row->parentWidget());
  b->setText(text);
  b->setObjectName(QStringLiteral("indicatorChip"));
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  connect(b, &QToolButton::clicked, this, [this, action = std::move(action)] {
    if (!_controller) return;
    action(*_controller);
    if (_changed) _changed();
    sync();
  });
  _row->addWidget(b);
  _chips.push_back(b);
  return b;
}

void KLineIndicatorBar::setController(KLineController *controller) {
  _controller = controller;
  sync();
}

void KLineIndicatorBar::setShown(bool shown) {
  if (shown == _shown) return;
  _shown = shown;
  for (QToolButton *b : _chips) b->setVisible(shown);
  _separator->setVisible(shown);
  sync();
}

QToolButton *KLineIndicatorBar::chip(const QString &text) const {
  for (QToolButton *b : _chips)
    if (b->text() == text) return b;
  return nullptr;
}

void KLineIndicatorBar::sync() {
  if (!_controller) return;
  const KLineChartConfig &c = _controller->config();
  bool ok = false;
  const int level = _level ? _level().toInt(&ok) : 0;
  // Strokes of a neighbouring level exist only where that level does.
  chip(QStringLiteral("大"))->setVisible(_shown && ok && level <= 2);
  chip(QStringLiteral("小"))->setVisible(_shown && ok && level >= 1);
  styleKLineChip(chip(QStringLiteral("笔")), c.showBi);
  styleKLineChip(chip(QStringLiteral("中枢")), c.showZhongShu);
  styleKLineChip(chip(QStringLiteral("跳空")), c.showGap);
  styleKLineChip(chip(QStringLiteral("预警")), _hasAlerts && _hasAlerts());
  styleKLineChip(chip(QStringLiteral("价")), c.showGridPrice);
  styleKLineChip(chip(QStringLiteral("大")), c.showHigherLevelBi);
  styleKLineChip(chip(QStringLiteral("小")), c.showLowerLevelBi);
  const bool light = ClientThemeController::instance().isLight();
  for (std::size_t i = 0; i < _maChips.size(); ++i) {
    const int period = maPeriods()[i];
    styleKLineChip(_maChips[i],
                   std::find(c.maPeriods.begin(), c.maPeriods.end(), period) != c.maPeriods.end());
    if (_dotsLight != light) _maChips[i]->setIcon(dotIcon(maColor(period, light)));
  }
  _dotsLight = light;
  setStyleSheetIfChanged(_separator,
                         QStringLiteral("background: %1;").arg(PqColors::border().name()));
}

}  // namespace pq
