/*
 * Builds a frameless sheet with three pages, one visible at a time, and runs the nickname,
 * password and deletion requests as coroutines. The labels are filled from the UserNotifier's
 * state and refilled when it changes. The sheet deletes itself on closing, so a coroutine holds a
 * QPointer to it and tests that after a wait before using members again. Its position is computed
 * from the host window's geometry, on a tab change, on showing and whenever the host moves or
 * resizes.
 */
#include "ui/settings/account_settings_dialog.h"

#include "core/util/completer.h"
#include "data/api/api_service.h"
#include "data/session/user_notifier.h"
#include "data/socket/socket_client.h"
#include "ui/app/navigator.h"
#include "ui/app/session_redirect.h"
#include "ui/app/shell_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_error_text.h"
#include "ui/widgets/pq_format.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_sheet_scrim.h"
#include "ui/widgets/pq_text_field.h"
#include "ui/widgets/pq_toast.h"
#include "ui/widgets/session_bound.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

QLabel *styledLabel(const QString &text, const char *style, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setProperty(kTextStyleProperty, style);
  label->setWordWrap(true);
  return label;
}

QString tabStyle() {
  const QString accent = PqColors::accent().name();
  return QStringLiteral(
             "QPushButton { background: transparent; border: 1px solid palette(mid);"
             " border-radius: 8px; padding: 10px 4px; color: palette(window-text); }"
             "QPushButton:checked { background: rgba(33, 150, 243, 30); border-color: %1;"
             " color: %1; font-weight: 600; }")
      .arg(accent);
}

}  // namespace

// Without a parent there is no host window: the sheet then gets no scrim, no placement and no
// event filter.
AccountSettingsDialog::AccountSettingsDialog(UserNotifier &user, ApiService &api, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      _user(user),
      _api(api),
      _host(parent ? parent->window() : nullptr) {
  setObjectName(QStringLiteral("accountSettingsSheet"));
  setWindowTitle(title);
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 12, 20, 24);
  layout->setSpacing(16);

  auto *head = new QHBoxLayout;
  auto *heading = styledLabel(title, "titleLarge", this);
  auto *close = new QToolButton(this);
  close->setIcon(pqIcon(PqIconName::close, PqColors::textPrimary()));
  close->setIconSize(QSize(20, 20));
  close->setFixedSize(36, 36);
  close->setAutoRaise(true);
  close->setToolTip(QStringLiteral("关闭"));
  close->setCursor(Qt::PointingHandCursor);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  head->addWidget(heading, 1);
  head->addWidget(close);
  layout->addLayout(head);

  auto *tabRow = new QHBoxLayout;
  tabRow->setSpacing(10);
  const QString names[] = {QStringLiteral("修改昵称"), QStringLiteral("修改密码"),
                           QStringLiteral("注销账号")};
  // The index ties three lists together: button i, page i and the Tab value i. Names, pages and
  // the enum must keep the same order.
  for (int i = 0; i < 3; ++i) {
    auto *tab = new QPushButton(names[i], this);
    tab->setCheckable(true);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setStyleSheet(tabStyle());
    connect(tab, &QPushButton::clicked, this, [this, i] { selectTab(i); });
    tabRow->addWidget(tab, 1);
    _tabs << tab;
  }
  layout->addLayout(tabRow);

  // The builders create the labels and fields that selectTab() and _refreshUser() use, so they
  // have to run before the calls at the end of the constructor.
  _pages = {_buildNicknameTab(), _buildPasswordTab(), _buildDeleteTab()};
  for (QWidget *page : _pages) layout->addWidget(page);

  // The documents the account is held under.
  auto *docs = new QLabel(this);
  docs->setTextFormat(Qt::RichText);
  docs->setAlignment(Qt::AlignHCenter);
  docs->setProperty(kTextStyleProperty, "bodySmall");
  // The three-argument arg() fills all markers in one pass, so a percent sign inside a path is not
  // taken for a marker.
  const auto link = [](const QString &path, const QString &text) {
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
        .arg(path, PqColors::accent().name(), text);
  };
  docs->setText(link(routes::agreement, QStringLiteral("《服务协议》")) + QStringLiteral("　") +
                link(routes::privacy, QStringLiteral("《隐私政策》")));
  connect(docs, &QLabel::linkActivated, this, [this](const QString &path) {
    // The sheet is modal: it steps aside for the document.
    reject();
    navigatePush(path);
  });
  layout->addWidget(docs);

  // Only the interval is set here; the timer starts when a code has been sent.
  _ticker.setInterval(std::chrono::seconds(1));
  connect(&_ticker, &QTimer::timeout, this, &AccountSettingsDialog::_tick);
  connect(&_user, &UserNotifier::stateChanged, this, [this] { _refreshUser(); });
  closeWhenSignedOut(this, _user);

  selectTab(nicknameTab);
  _refreshUser();
  if (_host) _host->installEventFilter(this);
}

AccountSettingsDialog::~AccountSettingsDialog() {
  // Covers a sheet destroyed while still visible: when the base destructor hides the widget, this
  // class's hideEvent() is no longer reached. After a normal close the pointer is null or the
  // deletion is already queued, and a second request does no harm.
  if (_scrim) _scrim->deleteLater();
}

// This static function hides QWidget::show() for the class, so the sheet is opened with open(),
// which also keeps it from blocking the caller.
AccountSettingsDialog *AccountSettingsDialog::show(QWidget *context, UserNotifier &user,
                                                   ApiService &api) {
  auto *sheet = new AccountSettingsDialog(user, api, context ? context->window() : nullptr);
  sheet->open();
  return sheet;
}

QWidget *AccountSettingsDialog::_buildNicknameTab() {
  auto *page = new QWidget(this);
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 4, 0, 0);
  col->setSpacing(14);
  _currentNickname = styledLabel({}, "bodyMedium", page);
  col->addWidget(_currentNickname);
  PqTextFieldOptions o;
  o.hint = QStringLiteral("请输入新昵称");
  o.maxLength = kNicknameMaxLength;
  _nickname = new PqTextField(o, page);
  col->addWidget(_nickname);
  // The returned task is dropped on purpose here: a QCoro task starts at once and runs to its end
  // without an owner. The Return key starts the same coroutine.
  _saveNickname = new PqPrimaryButton(
      QStringLiteral("保存昵称"), [this] { saveNickname(); }, page);
  col->addWidget(_saveNickname);
  connect(_nickname->lineEdit(), &QLineEdit::returnPressed, this, [this] { saveNickname(); });
  col->addStretch(1);
  return page;
}

QWidget *AccountSettingsDialog::_buildPasswordTab() {
  auto *page = new QWidget(this);
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 4, 0, 0);
  col->setSpacing(14);
  _phone = styledLabel({}, "bodyMedium", page);
  col->addWidget(_phone);

  auto *codeRow = new QHBoxLayout;
  codeRow->setSpacing(12);
  PqTextFieldOptions code;
  code.hint = QStringLiteral("短信验证码");
  code.keyboard = PqKeyboardKind::number;
  code.maxLength = 6;
  _smsCode = new PqTextField(code, page);
  _sendCode = new QPushButton(sendCodeText, page);
  _sendCode->setFixedHeight(44);
  _sendCode->setMinimumWidth(112);
  _sendCode->setCursor(Qt::PointingHandCursor);
  _sendCode->setStyleSheet(
      QStringLiteral("QPushButton { background: transparent; border: 1px solid %1;"
                     " border-radius: 8px; color: %1; padding: 0 12px; }"
                     "QPushButton:disabled { border-color: palette(mid);"
                     " color: palette(placeholder-text); }")
          .arg(PqColors::accent().name()));
  connect(_sendCode, &QPushButton::clicked, this, [this] { sendCode(); });
  codeRow->addWidget(_smsCode, 1);
  codeRow->addWidget(_sendCode, 0, Qt::AlignVCenter);
  col->addLayout(codeRow);

  // One options object serves both password fields; only the hint changes in between.
  PqTextFieldOptions pw;
  pw.obscured = true;
  pw.passwordToggle = true;
  pw.hint = QStringLiteral("新密码（至少6位）");
  _newPassword = new PqTextField(pw, page);
  pw.hint = QStringLiteral("确认新密码");
  _confirmPassword = new PqTextField(pw, page);
  col->addWidget(_newPassword);
  col->addWidget(_confirmPassword);
  _changePassword = new PqPrimaryButton(
      QStringLiteral("修改密码"), [this] { changePassword(); }, page);
  col->addWidget(_changePassword);
  connect(_confirmPassword->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { changePassword(); });
  col->addStretch(1);
  return page;
}

QWidget *AccountSettingsDialog::_buildDeleteTab() {
  auto *page = new QWidget(this);
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(12);
  auto *icon = new QLabel(page);
  icon->setPixmap(pqIcon(PqIconName::warning, PqColors::error()).pixmap(48, 48));
  icon->setAlignment(Qt::AlignHCenter);
  col->addWidget(icon);
  auto *heading = new QLabel(QStringLiteral("注销账号"), page);
  heading->setAlignment(Qt::AlignHCenter);
  // The heading is scaled by hand because it takes its size from its own style sheet: 18 * 1.15 =
  // 20.7, rounded to 21 px.
  heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: %2px;")
                             .arg(PqColors::error().name())
                             .arg(qRound(18 * kFontScale)));
  col->addWidget(heading);
  auto *text = styledLabel(QStringLiteral("注销后您的账号将无法恢复\n手机号、密码等数据将被清除"),
                           "bodyMedium", page);
  text->setAlignment(Qt::AlignHCenter);
  col->addWidget(text);
  col->addSpacing(8);
  _delete = new PqPrimaryButton(
      QStringLiteral("确认注销账号"), [this] { deleteAccount(); }, page);
  col->addWidget(_delete);
  col->addStretch(1);
  return page;
}

int AccountSettingsDialog::selectedTab() const {
  return _selected;
}

// An index out of range is ignored. Each button's checked state is set again because a click
// toggles a checkable button: a second click on the current tab would otherwise leave it
// unchecked. Hidden pages take no room in the layout, so the sheet is placed again for the new
// page's height.
void AccountSettingsDialog::selectTab(int tab) {
  if (tab < 0 || tab >= _tabs.size()) return;
  _selected = tab;
  for (int i = 0; i < _tabs.size(); ++i) {
    _tabs[i]->setChecked(i == tab);
    _pages[i]->setVisible(i == tab);
  }
  _place();
}

// Gives an empty string when there is no user info; the callers treat that as having no phone
// number.
QString AccountSettingsDialog::_sessionPhone() const {
  const auto &info = _user.state().userInfo();
  return info ? info->phone.trimmed() : QString();
}

// Both the user info and the account name inside it may be absent. A name of blanks only is
// trimmed to nothing and shown as not set.
void AccountSettingsDialog::_refreshUser() {
  const auto &info = _user.state().userInfo();
  const QString account = info && info->account ? info->account->trimmed() : QString();
  _currentNickname->setText(QStringLiteral("当前昵称：") +
                            (account.isEmpty() ? QStringLiteral("未设置") : account));
  const QString phone = _sessionPhone();
  _phone->setVisible(!phone.isEmpty());
  _phone->setText(QStringLiteral("手机号：") + maskPhone(phone));
}

// Shows the text over the sheet itself. Messages that must outlive the sheet go to the host window
// instead.
void AccountSettingsDialog::_toast(const QString &text) {
  showToast(this, text);
}

// ---- nickname ----

QCoro::Task<void> AccountSettingsDialog::saveNickname() {
  // The Return key gets here without passing through the button, so a second request is stopped by
  // this test and not just by the button's look.
  if (_saveNickname->isBusy()) co_return;
  const QString name = _nickname->text().trimmed();
  if (name.isEmpty()) {
    _toast(QStringLiteral("请输入新昵称"));
    co_return;
  }
  // The size counts UTF-16 units: 16 common Chinese characters pass, while nine emoji of two units
  // each make 18 and are refused.
  if (name.size() > kNicknameMaxLength) {
    _toast(QStringLiteral("昵称不能超过16个字符"));
    co_return;
  }
  QPointer<AccountSettingsDialog> self(this);
  _saveNickname->setBusy(true);
  try {
    auto sent = _api.updateAccount(name);
    const QString stored = co_await sent;
    // The sheet may have been closed and deleted during the request; no member may be read before
    // this test.
    if (!self) co_return;
    // Stores the name the server returned, not the typed one, and only while user info is still
    // there to update.
    if (_user.state().userInfo()) _user.updateAccount(stored);
    _saveNickname->setBusy(false);
    _nickname->setText({});
    // Copied to a local before accept(), which starts the sheet's deletion; the message is then
    // shown on the window that remains.
    QPointer<QWidget> host = _host;
    accept();
    if (host) showToast(host, QStringLiteral("修改成功"));
  } catch (const std::exception &e) {
    // A request can also fail after the sheet is gone, so this path needs its own test before it
    // touches the button.
    if (!self) co_return;
    _saveNickname->setBusy(false);
    _toast(authErrorText(e));
  }
}

// ---- password ----

QCoro::Task<void> AccountSettingsDialog::sendCode() {
  // Refuses a new code while one is being sent or the countdown runs. Both are needed, since the
  // countdown is still 0 during the request.
  if (_countdown > 0 || _sendingCode) co_return;
  const QString phone = _sessionPhone();
  if (phone.isEmpty()) {
    _toast(QStringLiteral("未获取到手机号"));
    co_return;
  }
  QPointer<AccountSettingsDialog> self(this);
  _sendingCode = true;
  _refreshSendButton();
  // A false result and an exception both end up in this string, so the steps after the wait are
  // written once; empty means the code was sent.
  QString error;
  try {
    auto sent = _user.client().sendSmsCode(phone);
    if (!co_await sent) error = QStringLiteral("发送失败");
  } catch (const std::exception &e) {
    error = authErrorText(e);
  }
  if (!self) co_return;
  _sendingCode = false;
  if (error.isEmpty()) {
    _toast(QStringLiteral("验证码已发送"));
    // The countdown starts only after success, so a failed send can be repeated at once. The
    // button shows 120s first and 119s after one tick.
    _countdown = kCountdownSeconds;
    _ticker.start();
  } else {
    _toast(error);
  }
  _refreshSendButton();
}

// At 1 the step reaches 0, stops the timer and lets the refresh bring back the button's text. A
// value below 0 is set to 0, because the button is enabled at exactly 0.
void AccountSettingsDialog::_tick() {
  --_countdown;
  if (_countdown <= 0) {
    _countdown = 0;
    _ticker.stop();
  }
  _refreshSendButton();
}

// Three states follow from two members: idle, sending (usual text but disabled) and counting
// (seconds shown, disabled). Whoever changes either member has to call this afterwards.
void AccountSettingsDialog::_refreshSendButton() {
  _sendCode->setText(_countdown > 0 ? QStringLiteral("%1s").arg(_countdown) : sendCodeText);
  _sendCode->setEnabled(_countdown == 0 && !_sendingCode);
}

// The inputs are read and checked before the first wait, and the first failing check reports and
// ends the attempt. Blanks around the password are dropped before its length is measured, so five
// characters with a space on each side are too short.
QCoro::Task<void> AccountSettingsDialog::changePassword() {
  if (_changePassword->isBusy()) co_return;
  const QString phone = _sessionPhone();
  const QString password = _newPassword->text().trimmed();
  const QString confirmation = _confirmPassword->text().trimmed();
  const QString code = _smsCode->text().trimmed();
  if (phone.isEmpty()) {
    _toast(QStringLiteral("未获取到手机号"));
    co_return;
  }
  if (password.size() < kMinPasswordLength) {
    _toast(QStringLiteral("密码至少6位"));
    co_return;
  }
  if (confirmation != password) {
    _toast(QStringLiteral("两次密码不一致"));
    co_return;
  }
  if (code.isEmpty()) {
    _toast(QStringLiteral("请输入验证码"));
    co_return;
  }
  QPointer<AccountSettingsDialog> self(this);
  _changePassword->setBusy(true);
  try {
    // The password reset's registration request, without an invite code.
    auto sent = _user.client().registerAccount(phone, password, code);
    co_await sent;
    if (!self) co_return;
    _changePassword->setBusy(false);
    _smsCode->setText({});
    _newPassword->setText({});
    _confirmPassword->setText({});
    // As with the nickname, the host is taken out of the sheet before closing it, so that the
    // message can appear afterwards.
    QPointer<QWidget> host = _host;
    accept();
    if (host) showToast(host, QStringLiteral("密码修改成功"));
  } catch (const std::exception &e) {
    if (!self) co_return;
    _changePassword->setBusy(false);
    _toast(authErrorText(e));
  }
}

// ---- deletion ----

QCoro::Task<void> AccountSettingsDialog::deleteAccount() {
  if (_delete->isBusy()) co_return;
  QPointer<AccountSettingsDialog> self(this);
  // Shared with the button's callback, which is kept by the dialog and not by this coroutine. It
  // starts as false, so cancelling or losing the dialog counts as a refusal.
  auto confirmed = std::make_shared<bool>(false);
  auto *confirm = new ShellDialog(
      this, QStringLiteral("确认注销"),
      QStringLiteral("注销后账号将无法恢复，所有数据将被清除。确定要注销吗？"),
      {{QStringLiteral("取消"), {}},
       {QStringLiteral("确认注销"), [confirmed] { *confirmed = true; }, false, false, true}},
      true);
  confirm->setObjectName(QStringLiteral("deleteConfirmation"));
  Completer<bool> answered;
  // The wait ends on either signal; otherwise a confirmation destroyed without an answer would
  // leave this coroutine suspended.
  connect(confirm, &QDialog::finished, [answered]() mutable { answered.complete(true); });
  connect(confirm, &QObject::destroyed, [answered]() mutable { answered.complete(true); });
  confirm->open();
  co_await answered;
  if (!self || !*confirmed) co_return;

  // The session outlives the sheet, which may be gone when the server answers.
  UserNotifier &user = _user;
  QPointer<QWidget> host = _host;
  _delete->setBusy(true);
  try {
    auto sent = _api.deleteAccount();
    co_await sent;
  } catch (const std::exception &e) {
    // With the sheet gone there is nowhere to report the failure, and the session stays as it is.
    if (!self) co_return;
    _delete->setBusy(false);
    _toast(authErrorText(e));
    co_return;
  }
  // The sign-out closes this sheet (it is bound to the session), so what
  // follows is decided by whether it was shown when the server agreed.
  const bool shown = self && isVisible();
  // The account no longer exists on the server, so the local session ends even if the sheet was
  // closed meanwhile. In that case the navigation and the message below are left out.
  user.logout();
  if (!shown) co_return;
  // Tested again because the sign-out may already have closed and deleted the sheet.
  if (self) {
    _delete->setBusy(false);
    close();
  }
  if (Navigator *nav = Navigator::root()) nav->go(routes::login);
  if (host) showToast(host, QStringLiteral("账号已注销"));
}

// ---- placement ----

void AccountSettingsDialog::_place() {
  if (!_host) return;
  // For a host at (100, 50) of 1000 by 800 and a sheet 400 high, the width is 640, x is 100 + 360
  // / 2 = 280 and y is 50 + 800 - 400 = 450.
  const QRect area = _host->geometry();
  const int width = qMin(kMaxWidth, area.width());
  // The tab shown decides the height: recompute after a tab change.
  layout()->invalidate();
  // Wrapped labels grow taller as the sheet gets narrower, so the height is asked for at the final
  // width.
  const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                   : layout()->totalSizeHint().height();
  // The host's height has the last word: a wanted 380 with a minimum of 400 in a host 360 high
  // gives 360.
  const int height = qMin(qMax(wanted, layout()->totalMinimumSize().height()), area.height());
  setFixedSize(width, height);
  // A top-level window's geometry is in screen coordinates.
  move(area.x() + (area.width() - width) / 2, area.y() + area.height() - height);
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    // Rounded top corners without a compositor: the window takes their shape.
    QPainterPath shape;
    // The rectangle reaches one radius below the window, so its lower rounded corners fall outside
    // and the bottom edge stays square: a sheet 400 high uses a shape 416 high.
    shape.addRoundedRect(QRectF(0, 0, width, height + kCornerRadius), kCornerRadius, kCornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
  }
}

void AccountSettingsDialog::showEvent(QShowEvent *event) {
  // The pointer clears itself when the scrim is deleted, so at most one exists at a time.
  // Placement is repeated because polishing before the first show can change fonts and with them
  // the wanted height.
  if (_host && !_scrim) _scrim = new PqSheetScrim(_host, this);
  _place();
  QDialog::showEvent(event);
}

void AccountSettingsDialog::hideEvent(QHideEvent *event) {
  // Closing disposes the inputs with the sheet and stops the countdown.
  _ticker.stop();
  if (_scrim) _scrim->deleteLater();
  QDialog::hideEvent(event);
}

// Only watches the host: the event is passed on, so the window still handles its own move or
// resize.
bool AccountSettingsDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _host && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    _place();
  return QDialog::eventFilter(watched, event);
}

void AccountSettingsDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paintBottomSheetFrame(p, rect(), kCornerRadius);
  p.setPen(Qt::NoPen);
  // A grab handle, as on a sheet.
  p.setBrush(PqColors::border());
  // The handle is 36 px wide and centred, from 302 to 338 on a sheet of 640; a radius of half its
  // height rounds the ends fully.
  p.drawRoundedRect(QRectF(width() / 2.0 - 18, 6, 36, 4), 2, 2);
}

}  // namespace pq
