#include "ui/kline/kline_alert_panel.h"

#include "data/alerts/alert_service.h"
#include "ui/kline/kline_panel_parts.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pq {
namespace {

constexpr QRgb kUpRgb = 0xFF9C27B0;
constexpr QRgb kDownRgb = 0xFF00BCD4;
constexpr int kDeleteSize = 28;

bool isUp(const QString &type) {
  return type == QLatin1String("up");
}

}  // namespace

KLineAlertPanel::KLineAlertPanel(QWidget *parent, QString code, QString name, double dayPrice,
                                 std::function<void()> onAlertsChanged)
    : QDialog(parent), _code(std::move(code)), _onAlertsChanged(std::move(onAlertsChanged)) {
  setObjectName(QStringLiteral("klineAlertPanel"));
  setAttribute(Qt::WA_DeleteOnClose);
  const PanelDialogParts parts =
      buildPanelDialog(this, QStringLiteral("价格预警 - ") + (name.isEmpty() ? _code : name));
  if (dayPrice > 0) {
    auto *price = new QHBoxLayout;
    price->setSpacing(10);
    price->addWidget(
        panelLabel(QStringLiteral("当前价"), PqColors::textSecondary(), 14, false, this));
    QLabel *value =
        panelLabel(QString::number(dayPrice, 'f', 2), PqColors::textPrimary(), 16, true, this);
    value->setObjectName(QStringLiteral("alertPanelPrice"));
    price->addWidget(value);
    price->addStretch(1);
    parts.content->addLayout(price);
  }
  _rows = new QVBoxLayout;
  _rows->setSpacing(8);
  parts.content->addLayout(_rows);

  auto *info = new QHBoxLayout;
  info->setSpacing(6);
  info->addWidget(new PqIconView(
      PqIconName::help, 16, [] { return PqColors::textMuted(); }, this));
  info->addWidget(panelLabel(QStringLiteral("可在图表上直接拖拽预警线调整价格"),
                             PqColors::textMuted(), 12, false, this));
  info->addStretch(1);
  parts.content->addLayout(info);
  setMinimumWidth(420);
  redraw();
}

QLineEdit *KLineAlertPanel::input(const QString &type) const {
  return findChild<QLineEdit *>(QStringLiteral("alertInput_") + type);
}

void KLineAlertPanel::redraw() {
  clearPanelLayout(_rows);
  const AlertThreshold levels = AlertService::getThreshold(_code);
  _rows->addWidget(_row(QStringLiteral("up"), levels.up));
  _rows->addWidget(_row(QStringLiteral("down"), levels.down));
}

QWidget *KLineAlertPanel::_row(const QString &type, std::optional<double> level) {
  auto *row = new QWidget(this);
  row->setObjectName(QStringLiteral("alertRow_") + type);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  QLabel *label = panelLabel(isUp(type) ? QStringLiteral("↑ 最大价") : QStringLiteral("↓ 最小价"),
                             QColor::fromRgba(isUp(type) ? kUpRgb : kDownRgb), 14, true, row);
  label->setMinimumWidth(label->sizeHint().width() + 8);
  h->addWidget(label);

  auto *edit = new QLineEdit(row);
  edit->setObjectName(QStringLiteral("alertInput_") + type);
  auto *validator = new QDoubleValidator(0, 1e9, 2, edit);
  validator->setNotation(QDoubleValidator::StandardNotation);
  validator->setLocale(QLocale::c());
  edit->setValidator(validator);
  const QString levelText = level ? QString::number(*level, 'f', 2) : QString();
  edit->setText(levelText);
  edit->setPlaceholderText(level ? levelText : QStringLiteral("价格"));
  edit->setMinimumWidth(140);
  h->addWidget(edit, 1);

  auto *set = new QPushButton(QStringLiteral("设置"), row);
  set->setObjectName(QStringLiteral("alertSet_") + type);
  set->setProperty("pqRole", QStringLiteral("primary"));
  set->setCursor(Qt::PointingHandCursor);
  connect(set, &QPushButton::clicked, this, [this, type] { applyInput(type); });
  connect(edit, &QLineEdit::returnPressed, this, [this, type] { applyInput(type); });
  h->addWidget(set);

  if (level) {
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("alertDelete_") + type);
    remove->setIcon(pqIcon(PqIconName::trash, PqColors::error()));
    remove->setToolTip(QStringLiteral("删除"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    connect(remove, &QToolButton::clicked, this, [this, type] { deleteLevel(type); });
    remove->setFixedSize(kDeleteSize, kDeleteSize);
    h->addWidget(remove);
  } else {
    // Keeps both rows' inputs the same width.
    h->addSpacing(kDeleteSize + h->spacing());
  }
  return row;
}

QCoro::Task<void> KLineAlertPanel::applyInput(QString type) {
  QLineEdit *edit = input(type);
  if (!edit || _busy) co_return;
  bool ok = false;
  const double price = edit->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(price) || price <= 0) co_return;
  _busy = true;
  QPointer<KLineAlertPanel> self(this);
  // The chart reloads its lines even when the dialog was closed meanwhile.
  const std::function<void()> reload = _onAlertsChanged;
  co_await AlertService::setAlertThreshold(_code, type, price);
  if (self) {
    _busy = false;
    redraw();
  }
  if (reload) reload();
}

QCoro::Task<void> KLineAlertPanel::deleteLevel(QString type) {
  if (_busy) co_return;
  if (QLineEdit *edit = input(type)) edit->clear();
  _busy = true;
  QPointer<KLineAlertPanel> self(this);
  // The chart reloads its lines even when the dialog was closed meanwhile.
  const std::function<void()> reload = _onAlertsChanged;
  co_await AlertService::setAlertThreshold(_code, type, std::nullopt);
  if (self) {
    _busy = false;
    redraw();
  }
  if (reload) reload();
}

void KLineAlertPanel::paintEvent(QPaintEvent *) {
  paintPanelDialog(this);
}

KLineAlertPanel *showAlertPanel(QWidget *context, const QString &code, const QString &name,
                                double dayPrice, std::function<void()> onAlertsChanged) {
  auto *panel = new KLineAlertPanel(context, code, name, dayPrice, std::move(onAlertsChanged));
  panel->setWindowModality(Qt::WindowModal);
  panel->open();
  return panel;
}

}  // namespace pq
