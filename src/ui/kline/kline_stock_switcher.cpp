#include "ui/kline/kline_stock_switcher.h"

#include "data/store/code_forms.h"
#include "data/util/format.h"
#include "data/watchlist/watchlist_notifier.h"
#include "ui/kline/kline_panel_parts.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_format.h"
#include "ui/widgets/pq_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

namespace pq {
namespace {

// One watchlist entry in the menu; a click triggers its action.
class SwitcherRow : public QWidget {
 public:
  SwitcherRow(const StockSwitcherEntry &e, QAction *action, QWidget *parent)
      : QWidget(parent), _action(action) {
    setObjectName(QStringLiteral("switcherRow"));
    setProperty("code", e.code);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The menu moves focus onto the row under the arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 16, 6);
    row->setSpacing(10);
    row->addWidget(new PqIconView(
        e.current ? PqIconName::checkCircle : PqIconName::circle, 16,
        [current = e.current] { return current ? PqColors::accent() : PqColors::textWeak(); },
        this));
    QLabel *name = panelLabel(e.name, e.current ? PqColors::accent() : PqColors::textPrimary(), 14,
                              e.current, this);
    name->setObjectName(QStringLiteral("switcherName"));
    row->addWidget(name);
    row->addStretch(1);
    if (!e.priceText.isEmpty()) {
      QLabel *price = panelLabel(e.priceText, stockColor(e.change), 13, false, this);
      price->setObjectName(QStringLiteral("switcherPrice"));
      row->addWidget(price);
    }
    QLabel *code = panelLabel(e.code, PqColors::textMuted(), 11, false, this);
    code->setObjectName(QStringLiteral("switcherCode"));
    code->setMinimumWidth(code->fontMetrics().horizontalAdvance(QStringLiteral("sh600000")) + 4);
    row->addWidget(code);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    if (!underMouse() && !hasFocus()) return;
    QPainter p(this);
    p.fillRect(rect(), PqColors::bgSoft());
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      _action->trigger();
  }
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space)
      _action->trigger();
    else
      QWidget::keyPressEvent(event);
  }
  bool event(QEvent *e) override {
    switch (e->type()) {
      case QEvent::HoverEnter:
      case QEvent::HoverLeave:
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        update();
        break;
      default:
        break;
    }
    return QWidget::event(e);
  }

 private:
  QAction *_action;
};

}  // namespace

std::vector<StockSwitcherEntry> stockSwitcherEntries(const std::vector<WatchStock> &watchlist,
                                                     const QString &currentCode) {
  std::vector<StockSwitcherEntry> out;
  out.reserve(watchlist.size());
  for (const WatchStock &s : watchlist) {
    StockSwitcherEntry e;
    e.code = s.code;
    e.name = s.name.isEmpty() ? s.code : s.name;
    e.current = s.code.compare(currentCode, Qt::CaseInsensitive) == 0;
    if (s.price > 0)
      e.priceText = formatNumber(s.price) + QStringLiteral("  ") + formatPercent(s.changePct);
    e.change = s.change;
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<QString> watchlistNeighbour(const std::vector<WatchStock> &watchlist,
                                          const QString &currentCode, int step) {
  const int n = int(watchlist.size());
  if (n == 0 || step == 0) return std::nullopt;
  const QString current = normalizeCode(currentCode);
  int at = -1;
  for (int i = 0; i < n && at < 0; ++i)
    if (normalizeCode(watchlist[std::size_t(i)].code) == current) at = i;
  const int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
  const QString &code = watchlist[std::size_t(next)].code;
  if (normalizeCode(code) == current) return std::nullopt;
  return code;
}

KLineStockSwitcher::KLineStockSwitcher(WatchlistNotifier *watchlist, QWidget *parent)
    : QToolButton(parent), _watchlist(watchlist), _menu(new QMenu(this)) {
  setObjectName(QStringLiteral("klineStockSwitcher"));
  setToolTip(QStringLiteral("切换股票"));
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setPopupMode(QToolButton::InstantPopup);
  setFixedSize(28, 28);
  _menu->setObjectName(QStringLiteral("klineStockSwitcherMenu"));
  setMenu(_menu);
  connect(_menu, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
}

void KLineStockSwitcher::setCurrentCode(const QString &code) {
  _currentCode = code;
}

QMenu *KLineStockSwitcher::rebuildMenu() {
  _menu->clear();
  _menu->setStyleSheet(
      QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px 0; }"
                     " QMenu::item { color: %3; padding: 6px 16px; }"
                     " QMenu::item:disabled { color: %4; }")
          .arg(PqColors::bgCard().name(), PqColors::border().name(), PqColors::textPrimary().name(),
               PqColors::textMuted().name()));
  const auto entries = stockSwitcherEntries(
      _watchlist ? _watchlist->state().stocks : std::vector<WatchStock>{}, _currentCode);
  if (entries.empty()) {
    QAction *none = _menu->addAction(QStringLiteral("暂无自选股"));
    none->setEnabled(false);
    return _menu;
  }
  for (const StockSwitcherEntry &e : entries) {
    auto *action = new QWidgetAction(_menu);
    action->setText(e.name);
    action->setData(e.code);
    action->setDefaultWidget(new SwitcherRow(e, action, _menu));
    const QString code = e.code;
    connect(action, &QAction::triggered, this, [this, code] {
      _menu->close();
      Q_EMIT stockChosen(code);
    });
    _menu->addAction(action);
  }
  return _menu;
}

void KLineStockSwitcher::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse() || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(PqColors::bgSoft());
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  }
  // A downward chevron.
  QPen pen(PqColors::textSecondary(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  const QPointF c = QRectF(rect()).center();
  p.drawPolyline(QPolygonF{{c.x() - 5, c.y() - 2}, {c.x(), c.y() + 3}, {c.x() + 5, c.y() - 2}});
}

}  // namespace pq
