/*
 * Builds the home menu in two stages: the constructor creates actions holding key, text and icon
 * number, and the first opening or restyle gives each a MenuRow widget. A click on a row triggers
 * its action, which closes the menu and emits chosen with the key. Visibility lives on the actions
 * and the unread-reply flag in the menu, so both can be set before any row exists and take effect
 * once the rows are built.
 */
#include "ui/home/home_menu.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include <functional>

namespace pq {

// One entry: icon, text and an optional badge, highlighted under the mouse.
class MenuRow : public QWidget {
 public:
  MenuRow(PqIconName icon, const QString &text, QWidget *parent)
      : QWidget(parent), _iconName(icon), _text(new QLabel(text, this)), _badge(new QLabel(this)) {
    // Makes Qt send the HoverEnter and HoverLeave events that event() turns into repaints; without
    // it the highlight would not follow the mouse.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setMinimumWidth(220);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 9, 18, 9);
    row->setSpacing(12);
    _icon = new QLabel(this);
    _icon->setFixedSize(20, 20);
    row->addWidget(_icon);
    row->addWidget(_text, 1);
    _badge->setText(QStringLiteral("新"));
    _badge->setObjectName(QStringLiteral("menuNewBadge"));
    _badge->hide();
    row->addWidget(_badge);
    // Styled by the menu as it opens (its colours follow the theme).
  }

  QString text() const { return _text->text(); }
  bool alert() const { return _alert; }
  // Red bell, red bold text and the "新" badge, or the plain entry.
  void setAlert(bool on) {
    _alert = on;
    const QColor colour = on ? PqColors::error() : PqColors::textPrimary();
    // The pixmap is drawn for the present colours and pixel ratio, so it is made anew on each call
    // and not kept.
    _icon->setPixmap(pqIconPixmap(on ? PqIconName::bell : _iconName, 20,
                                  on ? PqColors::error() : PqColors::textSecondary(),
                                  devicePixelRatioF()));
    _text->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: %3; }")
                             .arg(colour.name())
                             .arg(qRound(14 * kFontScale))
                             .arg(on ? 700 : 400));
    _badge->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px;"
                       " padding: 0 5px; font-size: %2px; font-weight: 700; }")
            .arg(PqColors::error().name())
            .arg(qRound(10 * kFontScale)));
    _badge->setVisible(on);
  }
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent *) override {
    if (!underMouse()) return;
    QPainter p(this);
    p.fillRect(rect(), PqColors::bgSoft());
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    // Qt sends the release to the row that was pressed, even when the mouse has since left it; the
    // position check lets the user cancel by dragging off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
      onClick();
  }
  bool event(QEvent *event) override {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
    return QWidget::event(event);
  }

 private:
  PqIconName _iconName;
  QLabel *_icon;
  QLabel *_text;
  QLabel *_badge;
  bool _alert = false;
};

HomeMenu::HomeMenu(QWidget *parent) : QMenu(parent) {
  setObjectName(QStringLiteral("homeMenu"));
  _add(QStringLiteral("message"), int(PqIconName::supportAgent), QStringLiteral("我要升级"));
  _add(QStringLiteral("video"), int(PqIconName::video), QStringLiteral("查看视频"));
  _add(QStringLiteral("ranking"), int(PqIconName::gift), QStringLiteral("邀请排行榜"));
  _add(QStringLiteral("help"), int(PqIconName::help), QStringLiteral("使用帮助"));
  _add(QStringLiteral("notification-settings"), int(PqIconName::tune),
       QStringLiteral("通知与提醒设置"));
  _add(QStringLiteral("settings"), int(PqIconName::account), QStringLiteral("账号设置"));
  _add(QStringLiteral("logout"), int(PqIconName::logout), QStringLiteral("退出登录"));
  // Rows and styles wait for the first opening: the home screen builds this
  // menu on its way to its first frame.
  connect(this, &QMenu::aboutToShow, this, &HomeMenu::_ensureRows);
}

// The action alone until the menu first opens (see _ensureRows).
void HomeMenu::_add(const QString &key, int icon, const QString &text) {
  auto *action = new QWidgetAction(this);
  action->setObjectName(key);
  action->setText(text);
  action->setData(icon);
  // The row widget takes the mouse itself, so the menu is closed here, before chosen lets a
  // receiver open something else.
  connect(action, &QAction::triggered, this, [this, key] {
    close();
    Q_EMIT chosen(key);
  });
  _items << action;
}

void HomeMenu::_ensureRows() {
  // Filled rows mean the work is done, so repeated calls from aboutToShow and restyle cost
  // nothing.
  if (!_rows.isEmpty()) return;
  for (auto *action : _items) {
    auto *row = new MenuRow(static_cast<PqIconName>(action->data().toInt()), action->text(), this);
    row->onClick = [action] { action->trigger(); };
    // Giving an action its widget shows the action again.
    const bool shown = action->isVisible();
    action->setDefaultWidget(row);
    // Keeps an entry hidden that was hidden before the first opening, such as "ranking" after
    // setRankingShown(false).
    action->setVisible(shown);
    // Joins the menu only after its widget is set, because QMenu asks a widget action for its
    // widget when the action is added.
    addAction(action);
    _rows.insert(action->objectName(), row);
  }
  // restyle calls back into this method, but the rows are filled by now, so that call returns at
  // once.
  restyle();
}

QAction *HomeMenu::item(const QString &key) const {
  for (auto *a : _items)
    if (a->objectName() == key) return a;
  return nullptr;
}

// Walks the list and not the hash of rows, which has no fixed order and is empty before the first
// opening.
QStringList HomeMenu::shownKeys() const {
  QStringList keys;
  for (auto *a : _items)
    if (a->isVisible()) keys << a->objectName();
  return keys;
}

void HomeMenu::setNewReply(bool on) {
  _newReply = on;
  // Before the rows exist the lookup gives null; the flag stored above is then applied by restyle.
  if (MenuRow *row = _rows.value(QStringLiteral("message"))) row->setAlert(on);
}

// Uses the item without a null check, so the constructor must keep adding an entry with the key
// "ranking".
void HomeMenu::setRankingShown(bool shown) {
  item(QStringLiteral("ranking"))->setVisible(shown);
}

void HomeMenu::showEvent(QShowEvent *event) {
  restyle();
  QMenu::showEvent(event);
}

// Builds the rows first, so a caller can read a correct sizeHint before the menu has ever opened.
void HomeMenu::restyle() {
  _ensureRows();
  setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px;"
                               " padding: 6px 0; }")
                    .arg(PqColors::bgContainer().name(), PqColors::border().name()));
  // Rows other than "message" get false, which still repaints them in the theme's present colours.
  for (auto it = _rows.cbegin(); it != _rows.cend(); ++it)
    it.value()->setAlert(it.key() == QLatin1String("message") && _newReply);
}

}  // namespace pq
