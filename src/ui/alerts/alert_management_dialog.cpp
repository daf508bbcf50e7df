/*
 * Shows price alerts as selectable rows and deletes them singly or in bulk. The alert copy and the
 * set of selected ids are the whole state; a toggle or a finished deletion changes them and then
 * calls _rebuild(), which recomputes the counters and replaces the rows. Deletions are coroutines
 * that wait for the alert service before the local copy changes, and a shared flag admits one at a
 * time. The opening function is a coroutine too, resumed when the dialog finishes or is destroyed.
 */
#include "ui/alerts/alert_management_dialog.h"

#include "core/util/completer.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr QRgb kSelectRgb = PqColors::accentRgb;
constexpr QRgb kPendingRgb = 0xFFFF9800;

int px(qreal base) {
  return qRound(base * kFontScale);
}

// Spells the colour out with its alpha, which QColor::name() leaves out by default; the
// translucent tints depend on it. Black at half opacity becomes about "rgba(0,0,0,0.500)".
QString rgba(const QColor &c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alphaF(), 0, 'f', 3);
}

// Replaces the alpha of the colour instead of multiplying it, so the result does not depend on how
// opaque the input was.
QColor tint(QRgb rgb, qreal alpha) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlphaF(alpha);
  return c;
}

QLabel *tag(const QString &text, const QColor &fg, const QColor &bg, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color:%1; background:%2; border-radius:4px; padding:1px 6px;"
                                  " font-size:%3px; font-weight:500;")
                       .arg(rgba(fg), rgba(bg))
                       .arg(px(11)));
  return l;
}

// Starts without text; _rebuild() fills in the count each time.
QLabel *badge(const QColor &color, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setStyleSheet(QStringLiteral("color:%1; background:%2; border-radius:10px; padding:2px 10px;"
                                  " font-size:%3px; font-weight:500;")
                       .arg(rgba(color), rgba(tint(color.rgba(), 0.14)))
                       .arg(px(12)));
  return l;
}

QString priceText(double v) {
  return QString::number(v, 'f', 2);
}

}  // namespace

// One alert: selection mark, status dot, name with its tags, the two prices
// and a delete button. A click anywhere else toggles the selection.
class AlertRow : public QWidget {
 public:
  // A row is a snapshot: the state passed here is fixed for its lifetime. To show a change the
  // dialog builds a new row, so nothing here updates the mark, the dot or the tags later.
  AlertRow(const AlertStatus &row, bool selected, QWidget *parent)
      : QWidget(parent), _triggered(row.triggered), _selected(selected) {
    setObjectName(QStringLiteral("alertRow"));
    setProperty("alertId", row.alert.id);
    setCursor(Qt::PointingHandCursor);

    auto *mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("alertSelectionMark"));
    mark->setProperty("selected", selected);
    mark->setPixmap(selected ? pqIconPixmap(PqIconName::checkCircle, 20,
                                            QColor::fromRgba(kSelectRgb), devicePixelRatioF())
                             : pqIconPixmap(PqIconName::circle, 20, PqColors::textMuted(),
                                            devicePixelRatioF()));
    mark->setFixedSize(20, 20);

    auto *dot = new QLabel(this);
    dot->setFixedSize(8, 8);
    // Triggered is tested first, so an alert that has fired shows the rise colour even when it is
    // disabled. Only an untriggered one is split into enabled (orange) and disabled (muted).
    const QColor dotColor = row.triggered       ? PqColors::rise()
                            : row.alert.enabled ? QColor::fromRgba(kPendingRgb)
                                                : PqColors::textMuted();
    dot->setStyleSheet(QStringLiteral("background:%1; border-radius:4px;").arg(rgba(dotColor)));

    auto *name = new QLabel(row.name, this);
    name->setObjectName(QStringLiteral("alertName"));
    name->setStyleSheet(QStringLiteral("color:%1; font-size:%2px; font-weight:500;")
                            .arg(rgba(PqColors::textPrimary()))
                            .arg(px(14)));

    const bool up = row.alert.isUp();
    const QColor typeColor = up ? PqColors::rise() : PqColors::fall();
    auto *typeTag = tag(up ? QStringLiteral("↑突破") : QStringLiteral("↓跌破"), typeColor,
                        tint(typeColor.rgba(), 0.10), this);
    typeTag->setObjectName(QStringLiteral("alertTypeTag"));

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(name);
    head->addWidget(typeTag);
    if (row.triggered) {
      auto *fired = tag(QStringLiteral("已触发"), Qt::white, PqColors::rise(), this);
      fired->setObjectName(QStringLiteral("alertTriggeredTag"));
      head->addWidget(fired);
    }
    head->addStretch(1);

    // No quote yet is no price, not a price of 0.
    auto *prices = new QLabel(QStringLiteral("预警价 ") + priceText(row.alert.price) +
                                  QStringLiteral("  ·  现价 ") +
                                  (row.price > 0 ? priceText(row.price) : QStringLiteral("--")),
                              this);
    prices->setObjectName(QStringLiteral("alertPrices"));
    prices->setStyleSheet(
        QStringLiteral("color:%1; font-size:%2px;")
            .arg(rgba(row.triggered ? PqColors::rise() : PqColors::textSecondary()))
            .arg(px(12)));

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    text->addLayout(head);
    text->addWidget(prices);

    _delete = new QToolButton(this);
    _delete->setObjectName(QStringLiteral("alertDeleteButton"));
    _delete->setToolTip(QStringLiteral("删除"));
    _delete->setIcon(pqIcon(PqIconName::close, PqColors::textMuted()));
    _delete->setIconSize(QSize(18, 18));
    _delete->setAutoRaise(true);
    _delete->setCursor(Qt::PointingHandCursor);
    _delete->setStyleSheet(
        QStringLiteral("QToolButton { border:none; padding:4px; }"
                       " QToolButton:hover { background:%1; border-radius:6px; }")
            .arg(rgba(PqColors::bgSoft())));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 4, 8);
    layout->setSpacing(10);
    layout->addWidget(mark);
    layout->addWidget(dot);
    layout->addLayout(text, 1);
    layout->addWidget(_delete);
  }

  QToolButton *deleteButton() const { return _delete; }
  // Called on a left click on the row. The dialog sets it after construction, and it may be empty,
  // which the mouse handler checks. A plain callback lets the class do without Q_OBJECT and a
  // signal of its own.
  std::function<void()> onToggle;

 protected:
  // Tints the row only if it is triggered or selected. When both hold, the triggered colour wins
  // and the selection is visible from the mark alone.
  void paintEvent(QPaintEvent *) override {
    if (!_triggered && !_selected) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint(_triggered ? PqColors::riseRgb : kSelectRgb, 0.06));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  // Acts on release, and only inside the row, so a press can be cancelled by dragging out. The
  // callback leads to _rebuild(), which schedules this very row for deletion; keep it the last
  // step, with no member use after it.
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onToggle)
      onToggle();
  }

 private:
  bool _triggered;
  bool _selected;
  QToolButton *_delete;
};

AlertDialog::AlertDialog(QWidget *parent, std::vector<PriceAlert> alerts, bool autoTriggered,
                         AlertNameMap names, AlertPriceMap prices)
    : QDialog(parent),
      _alerts(std::move(alerts)),
      _names(std::move(names)),
      _prices(std::move(prices)) {
  const QString title = autoTriggered ? QStringLiteral("预警提醒") : QStringLiteral("价格预警");
  setWindowTitle(title);
  setMinimumWidth(480);
  resize(540, 560);

  auto *bell = new QLabel(this);
  bell->setPixmap(pqIconPixmap(PqIconName::bell, 24, PqColors::rise(), devicePixelRatioF()));
  auto *titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("alertDialogTitle"));
  titleLabel->setProperty(kTextStyleProperty, "titleLarge");

  _deleteButton = new QPushButton(this);
  _deleteButton->setObjectName(QStringLiteral("deleteSelectedButton"));
  _deleteButton->setIcon(pqIcon(PqIconName::sweep, PqColors::rise()));
  _deleteButton->setIconSize(QSize(18, 18));
  _deleteButton->setCursor(Qt::PointingHandCursor);
  _deleteButton->setStyleSheet(
      QStringLiteral("QPushButton { color:%1; background:transparent; border:none;"
                     " font-size:%2px; padding:4px 8px; }"
                     " QPushButton:hover { background:%3; border-radius:6px; }")
          .arg(rgba(PqColors::rise()))
          .arg(px(14))
          .arg(rgba(tint(PqColors::riseRgb, 0.10))));
  // The click does not wait for the returned task: QCoro tasks start at once and keep running
  // after the handle is dropped. The lambda itself is no coroutine, so its capture need not
  // outlive the call.
  connect(_deleteButton, &QPushButton::clicked, this, [this] { _deleteSelected(); });

  auto *titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addWidget(bell);
  titleRow->addWidget(titleLabel);
  titleRow->addStretch(1);
  titleRow->addWidget(_deleteButton);

  _triggeredBadge = badge(PqColors::rise(), this);
  _triggeredBadge->setObjectName(QStringLiteral("triggeredBadge"));
  _otherBadge = badge(PqColors::textSecondary(), this);
  _otherBadge->setObjectName(QStringLiteral("untriggeredBadge"));
  _total = new QLabel(this);
  _total->setObjectName(QStringLiteral("alertTotal"));
  _total->setProperty(kTextStyleProperty, "bodyMedium");
  auto *summary = new QHBoxLayout;
  summary->setSpacing(8);
  summary->addWidget(_triggeredBadge);
  summary->addWidget(_otherBadge);
  summary->addStretch(1);
  summary->addWidget(_total);

  auto *divider = new QFrame(this);
  divider->setProperty("pqRole", "divider");

  // Created without a parent because setWidget() below hands it to the scroll area, which then
  // owns it.
  _rowsHost = new QWidget;
  _rowsHost->setAutoFillBackground(false);
  _rows = new QVBoxLayout(_rowsHost);
  _rows->setContentsMargins(0, 0, 6, 0);
  _rows->setSpacing(6);
  _scroll = makeTransparentScrollArea(this);
  _scroll->setWidget(_rowsHost);
  // Comes after setWidget(), which turns on background filling for the widget it receives. Without
  // a selector the rule also reaches the widgets inside, so tags set their own background.
  _rowsHost->setStyleSheet(QStringLiteral("background: transparent;"));

  _empty = new QLabel(QStringLiteral("暂无预警"), this);
  _empty->setObjectName(QStringLiteral("alertEmpty"));
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setProperty(kTextStyleProperty, "bodyMedium");
  _empty->setMinimumHeight(160);

  _selectAllButton = new QPushButton(this);
  _selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
  _selectAllButton->setProperty("pqRole", "text");
  _selectAllButton->setCursor(Qt::PointingHandCursor);
  connect(_selectAllButton, &QPushButton::clicked, this, [this] { _toggleAll(); });
  auto *close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setProperty("pqRole", "text");
  close->setCursor(Qt::PointingHandCursor);
  // Makes Enter close the dialog rather than trigger a deletion or a selection change.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  actions->addWidget(_selectAllButton);
  actions->addWidget(close);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 16, 12);
  layout->setSpacing(12);
  layout->addLayout(titleRow);
  layout->addLayout(summary);
  layout->addWidget(divider);
  layout->addWidget(_scroll, 1);
  layout->addWidget(_empty, 1);
  layout->addLayout(actions);

  // Must stay last: it writes to the buttons, badges, row layout and placeholder, whose pointers
  // are unset until the code above has run.
  _rebuild();
}

void AlertDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), PqColors::bgContainer());
  p.setPen(PqColors::border());
  // A one pixel outline extends one pixel past the given width and height, so the rectangle is
  // shrunk to keep it inside. At 540 by 560 the right edge lands on x = 539 and the bottom on y =
  // 559.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Brings the whole dialog in line with _alerts and _selected, and must follow each change to
// either. With five rows of which two are triggered, the badges read 2 and 3 and the total 5. The
// rows are recreated rather than patched.
void AlertDialog::_rebuild() {
  const auto rows = AlertStatus::rowsFor(_alerts, _names, _prices);
  const int triggered = int(
      std::count_if(rows.begin(), rows.end(), [](const AlertStatus &r) { return r.triggered; }));
  const int total = int(rows.size());

  _deleteButton->setVisible(!_selected.isEmpty());
  _deleteButton->setText(QStringLiteral("删除(%1)").arg(_selected.size()));
  _triggeredBadge->setText(QStringLiteral("%1 已触发").arg(triggered));
  _otherBadge->setText(QStringLiteral("%1 未触发").arg(total - triggered));
  _total->setText(QStringLiteral("共%1条").arg(total));

  // Empties the layout from the front, including the trailing stretch, whose item has no widget.
  // Deleting an item frees just the layout entry, so the widget needs its own deletion.
  while (auto *item = _rows->takeAt(0)) {
    // Later: the clicked row or its button may still be in its handler.
    if (auto *w = item->widget()) {
      // Deletion waits for the event loop, so the old row is hidden now to keep it from showing
      // among the new ones.
      w->hide();
      // Clearing the name keeps a lookup by object name from finding a row that is about to go.
      w->setObjectName(QString());
      w->deleteLater();
    }
    delete item;
  }
  for (const auto &row : rows) {
    auto *w = new AlertRow(row, _selected.contains(row.alert.id), _rowsHost);
    // The handlers need their own copy of the id, since the rows vector is local and gone by the
    // time a click arrives.
    const QString id = row.alert.id;
    w->onToggle = [this, id] { _toggle(id); };
    connect(w->deleteButton(), &QToolButton::clicked, this, [this, id] { _deleteOne(id); });
    _rows->addWidget(w);
  }
  // Takes up the spare height, so a short list stays at the top instead of spreading out.
  _rows->addStretch(1);

  // Exactly one of the list and the placeholder is visible; both have stretch 1 in the layout, so
  // either fills the same space.
  _scroll->setVisible(total > 0);
  _empty->setVisible(total == 0);
  _selectAllButton->setVisible(total > 0);
  _selectAllButton->setText(_allSelected() ? QStringLiteral("取消全选") : QStringLiteral("全选"));
}

// QSet::remove() reports whether the id was there, so one call both tests and deselects. The
// reference points into the clicked row's callback and stays valid through _rebuild(), because old
// rows are deleted later, not on the spot.
void AlertDialog::_toggle(const QString &id) {
  if (!_selected.remove(id)) _selected.insert(id);
  _rebuild();
}

bool AlertDialog::_allSelected() const {
  // all_of is true for an empty range, so without the first test an empty list would count as
  // fully selected.
  return !_alerts.empty() && std::all_of(_alerts.begin(), _alerts.end(), [this](const auto &a) {
    return _selected.contains(a.id);
  });
}

void AlertDialog::_toggleAll() {
  // Read before the set is cleared, since the answer depends on it. With two of three alerts
  // selected this is false and all three become selected; a second click then clears them.
  const bool all = _allSelected();
  _selected.clear();
  if (!all)
    for (const auto &a : _alerts) _selected.insert(a.id);
  _rebuild();
}

// Drops the request when a deletion is already running or nothing is selected. The rows disappear
// after the service call has completed, not at the click.
QCoro::Task<void> AlertDialog::_deleteSelected() {
  if (_deleting || _selected.isEmpty()) co_return;
  _deleting = true;
  // A snapshot, because the user can still toggle rows during the wait. Just these ids are removed
  // afterwards, and a row selected meanwhile keeps its selection.
  const QStringList ids(_selected.begin(), _selected.end());
  // The dialog can be closed and destroyed while the call is pending. The guarded pointer turns
  // null then, and the coroutine must leave without touching a member.
  QPointer<AlertDialog> self(this);
  co_await AlertService::removeAlerts(ids);
  if (!self) co_return;
  _deleting = false;
  _forget(ids);
}

// Takes the id by value so that it lives in the coroutine frame. The caller's copy belongs to a
// row's click handler, and a rebuild during the wait can destroy that row.
QCoro::Task<void> AlertDialog::_deleteOne(QString id) {
  // Shares the flag with the bulk deletion, so a click on either button is ignored while the
  // other's request is pending.
  if (_deleting) co_return;
  _deleting = true;
  QPointer<AlertDialog> self(this);
  co_await AlertService::removeAlert(id);
  if (!self) co_return;
  _deleting = false;
  _forget({id});
}

// Removes the ids from the selection as well as from the list. Otherwise the delete button would
// go on counting alerts that no longer exist. Ids that are not selected or not in the list are
// harmless here.
void AlertDialog::_forget(const QStringList &ids) {
  std::erase_if(_alerts, [&](const PriceAlert &a) { return ids.contains(a.id); });
  for (const auto &id : ids) _selected.remove(id);
  _rebuild();
}

QCoro::Task<void> showAlertDialog(QWidget *context, std::vector<PriceAlert> alerts,
                                  bool autoTriggered, AlertNameMap names, AlertPriceMap prices) {
  auto *dialog = new AlertDialog(context, std::move(alerts), autoTriggered, std::move(names),
                                 std::move(prices));
  // The dialog frees itself once closed, so the pointer must not be used after the wait below.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  Completer<bool> closed;
  // Destroyed with its context before closing, it still ends the wait.
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [closed]() mutable { closed.complete(true); });
  // A normal close reaches this too, after finished, so the completer is then completed a second
  // time. The handler captures just the completer and never the dialog, which is already being
  // torn down.
  QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.complete(true); });
  // Returns at once, unlike exec(), so the event loop keeps running and the wait happens in the
  // coroutine.
  dialog->open();
  co_await closed;
}

}  // namespace pq
