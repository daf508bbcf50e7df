/*
 * Supplies the frame of the sign-in forms, factories for their fields, links and buttons, and the
 * navigation helpers they use. The constructor stacks a fixed-height bar over a scroll area, whose
 * centred content carries _form, the layout that derived pages fill. Links, the back button and
 * Escape go through pushLocation() and popLocation(), which look up the root navigator on each
 * call. Whether _title is set also tells whether the page offers a way back.
 */
#include "ui/auth/auth_form_page.h"

#include "data/socket/user_facing_error.h"
#include "ui/app/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_scroll_area.h"
#include "ui/widgets/pq_text_field.h"
#include "ui/widgets/pq_toast.h"
#include "ui/widgets/responsive_center.h"
#include "wire/log.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {

PqTextField *makePhoneField(QWidget *parent) {
  PqTextFieldOptions o;
  o.label = QStringLiteral("手机号");
  o.hint = QStringLiteral("输入11位手机号");
  o.keyboard = PqKeyboardKind::phone;
  o.maxLength = 11;
  return new PqTextField(o, parent);
}

PqTextField *makePasswordField(const QString &label, const QString &hint, QWidget *parent) {
  PqTextFieldOptions o;
  o.label = label;
  o.hint = hint;
  o.obscured = true;
  o.passwordToggle = true;
  o.maxLength = 100;
  return new PqTextField(o, parent);
}

// Only the text is escaped, so the location must already be fit for a quoted attribute. The three
// values are filled in together, so a percent sequence inside the location is not taken for a
// placeholder. The accent colour is fixed in the string; after a theme change the HTML has to be
// built again.
QString linkHtml(const QString &location, const QString &text) {
  return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
      .arg(location, PqColors::accent().name(), text.toHtmlEscaped());
}

QLabel *makeLinkLabel(const QString &html, QWidget *parent) {
  auto *label = new QLabel(html, parent);
  label->setTextFormat(Qt::RichText);
  // Setting the flags explicitly makes links reachable by keyboard as well as mouse. QLabel then
  // emits linkActivated with the href, which is the location to push.
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setProperty(kTextStyleProperty, "bodySmall");
  QObject::connect(label, &QLabel::linkActivated, label,
                   [](const QString &location) { pushLocation(location); });
  return label;
}

QPushButton *makeTextButton(const QString &text, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setProperty("pqRole", "text");
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

AuthFormPage::AuthFormPage(std::shared_ptr<AuthGateway> gateway, const QString &title,
                           QWidget *parent)
    : QWidget(parent), _gateway(std::move(gateway)) {
  setWindowTitle(title);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The bar is there even without a title: its strip is where toasts appear.
  auto *bar = new QWidget(this);
  bar->setFixedHeight(PqToast::kZoneHeight);
  outer->addWidget(bar);
  // Without a title there is no back button, and _title stays null, which also turns off Escape in
  // keyPressEvent().
  if (!title.isEmpty()) {
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    auto *back = new QToolButton(bar);
    back->setText(QStringLiteral("‹"));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("返回"));
    // Keeps Tab and the initial focus on the form instead of the back button.
    back->setFocusPolicy(Qt::NoFocus);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral(
        "QToolButton { font-size: 28px; padding: 0 8px; border: none; background: transparent; }"
        "QToolButton:hover { background: palette(midlight); border-radius: 8px; }"));
    connect(back, &QToolButton::clicked, this, [] { popLocation(); });
    _title = new QLabel(title, bar);
    _title->setProperty(kTextStyleProperty, "titleLarge");
    row->addWidget(back);
    row->addWidget(_title);
    row->addStretch();
  }

  // Let the window colour through instead of the scroll area's base.
  auto *scroll = makeTransparentScrollArea(this);

  auto *content = new QWidget;
  content->setAutoFillBackground(false);
  _form = new QVBoxLayout(content);
  _form->setContentsMargins(24, 24, 24, 24);
  _form->setSpacing(16);
  auto *center = new ResponsiveCenter(content);
  center->setAutoFillBackground(false);
  scroll->setWidget(center);
  outer->addWidget(scroll);
}

void AuthFormPage::toast(const QString &text) {
  showToast(this, text);
}

// Each connection holds its own copy of the callback and ends with the page, so whatever the
// callback captures must live as long as the page does.
void AuthFormPage::submitOnEnter(std::initializer_list<PqTextField *> fields,
                                 std::function<void()> submit) {
  for (PqTextField *field : fields)
    connect(field->lineEdit(), &QLineEdit::returnPressed, this, submit);
}

// Without a root navigator the request is dropped and leaves only a log line.
void pushLocation(const QString &location) {
  if (auto *nav = Navigator::root())
    nav->push(location);
  else
    logLine(QStringLiteral("[App] no navigator for ") + location);
}

void goLocation(const QString &location) {
  if (auto *nav = Navigator::root())
    nav->go(location);
  else
    logLine(QStringLiteral("[App] no navigator for ") + location);
}

void popLocation() {
  if (auto *nav = Navigator::root()) nav->pop();
}

void AuthFormPage::keyPressEvent(QKeyEvent *event) {
  // A page without a title passes Escape on to QWidget, which leaves it to the parent widgets.
  if (event->key() == Qt::Key_Escape && _title) {
    popLocation();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace pq
