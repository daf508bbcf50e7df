/*
 * Builds the dialog that edits the desktop notification preferences and returns the outcome to its
 * caller. The constructor loads the stored preferences into _working, and each switch writes its
 * own field there. Saving copies _working to _saved, while cancelling or closing makes no such
 * copy, so the edits are dropped. The static show() opens the dialog, waits for it to close and
 * only then stores a saved result. The test buttons start coroutines that can outlast the dialog,
 * so these check a QPointer after waiting.
 */
#include "ui/notifications/notification_settings_dialog.h"

#include "core/storage/storage_service.h"

#include "core/util/completer.h"
#include "data/notifications/desktop_notification_preference_service.h"
#include "data/socket/user_facing_error.h"
#include "ui/notifications/notification_sound_player.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_scroll_area.h"
#include "ui/widgets/pq_switch.h"
#include "wire/log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pq {

// With an empty dataDir the sentence names the data folder only in general terms; otherwise the
// path is added after it.
QString notificationSettingsFootnote(const QString &dataDir) {
  const QString where = dataDir.isEmpty() ? QStringLiteral("本机的数据文件夹")
                                          : QStringLiteral("本机的数据文件夹 ") + dataDir;
  return QStringLiteral("这些设置只保存在") + where + QStringLiteral("，不影响移动端EMAS通知。");
}
namespace {

using Prefs = DesktopNotificationPreferences;

// A rounded group of switch rows on the card colour.
class SettingsCard : public QWidget {
 public:
  // The layout is created here because _addSwitch adds its rows through card->layout() and needs
  // one to be present.
  explicit SettingsCard(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(0);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PqColors::bgCard());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

// A title, an optional line under it, and the switch at the end; a click on
// the text flips the switch too.
class SwitchRow : public QWidget {
 public:
  SwitchRow(const QString &title, const QString &subtitle, QWidget *parent)
      : QWidget(parent), _switch(new PqSwitch(this)) {
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setProperty(kTextStyleProperty, "bodyLarge");
    text->addWidget(titleLabel);
    // Without a subtitle no label is made, so the row leaves no empty second line.
    if (!subtitle.isEmpty()) {
      auto *sub = new QLabel(subtitle, this);
      sub->setProperty(kTextStyleProperty, "bodySmall");
      sub->setWordWrap(true);
      text->addWidget(sub);
    }
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(16);
    layout->addLayout(text, 1);
    layout->addWidget(_switch, 0, Qt::AlignVCenter);
  }
  PqSwitch *toggle() const { return _switch; }

 protected:
  // The theme's label styles have no disabled form: fade the texts here.
  void changeEvent(QEvent *event) override {
    if (event->type() == QEvent::EnabledChange) {
      for (auto *label : findChildren<QLabel *>())
        label->setStyleSheet(isEnabled()
                                 ? QString()
                                 : QStringLiteral("color: %1;").arg(PqColors::textMuted().name()));
    }
    QWidget::changeEvent(event);
  }
  // Qt sends no mouse events to a disabled widget, so a greyed-out row cannot be flipped this way.
  // Going through click() makes the switch emit toggled as it would for a direct click, which
  // keeps _working up to date.
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      _switch->click();
  }

 private:
  PqSwitch *_switch;
};

QLabel *sectionTitle(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setProperty(kTextStyleProperty, "labelLarge");
  l->setContentsMargins(4, 8, 0, 2);
  return l;
}

QPushButton *outlinedButton(const QString &text, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  // The first arg fills both places marked %1, so text and border share the accent colour. The
  // font size is rounded because it is written as whole pixels.
  b->setStyleSheet(QStringLiteral("QPushButton { color:%1; background:transparent; border:1px solid"
                                  " %1; border-radius:8px; padding:7px 16px; font-size:%2px; }"
                                  " QPushButton:hover { background:rgba(33,150,243,0.10); }"
                                  " QPushButton:disabled { color:%3; border-color:%3; }")
                       .arg(PqColors::accent().name())
                       .arg(qRound(14 * kFontScale))
                       .arg(PqColors::textMuted().name()));
  return b;
}

}  // namespace

NotificationSettingsDialog::NotificationSettingsDialog(QWidget *parent, TestAction testAction)
    : QDialog(parent),
      _testAction(std::move(testAction)),
      _working(DesktopNotificationPreferenceService::load()) {
  const QString title = QStringLiteral("通知与提醒设置");
  setWindowTitle(title);

  auto *bell = new QLabel(this);
  bell->setPixmap(pqIconPixmap(PqIconName::bell, 24, PqColors::accent(), devicePixelRatioF()));
  auto *titleLabel = new QLabel(title, this);
  titleLabel->setProperty(kTextStyleProperty, "titleLarge");
  auto *header = new QHBoxLayout;
  header->setContentsMargins(20, 18, 20, 6);
  header->setSpacing(8);
  header->addWidget(bell);
  header->addWidget(titleLabel);
  header->addStretch(1);

  auto *content = new QWidget;
  content->setMaximumWidth(kContentMaxWidth);
  // Having no selector, this rule also reaches the child widgets. The cards keep their colour
  // because SettingsCard paints its own background.
  content->setStyleSheet(QStringLiteral("background: transparent;"));
  auto *body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(8);

  body->addWidget(sectionTitle(QStringLiteral("价格预警"), content));
  auto *price = new SettingsCard(content);
  _addSwitch(price, &Prefs::pricePopupEnabled, "pricePopupEnabled", QStringLiteral("弹出预警提示"));
  _addSwitch(price, &Prefs::priceSoundEnabled, "priceSoundEnabled", QStringLiteral("播放警报声音"));
  _addSwitch(price, &Prefs::priceContinuousEnabled, "priceContinuousEnabled",
             QStringLiteral("持续监控并重复提醒"),
             QStringLiteral("达到条件后每3分钟提醒一次，直至取消或价格离开预警范围"));
  body->addWidget(price);

  body->addWidget(sectionTitle(QStringLiteral("大盘播报"), content));
  auto *broadcast = new SettingsCard(content);
  _addSwitch(broadcast, &Prefs::marketBroadcastEnabled, "marketBroadcastEnabled",
             QStringLiteral("新播报到达时提醒"));
  // The three dependent switches are kept in members because _syncEnabled has to reach their rows.
  // The main switch above needs no member, since its state is read from _working.
  _broadcastPopup = _addSwitch(broadcast, &Prefs::marketBroadcastPopupEnabled,
                               "marketBroadcastPopupEnabled", QStringLiteral("弹出播报提示"),
                               QStringLiteral("使用不打断当前操作的右上角提示卡"));
  _broadcastSound = _addSwitch(broadcast, &Prefs::marketBroadcastSoundEnabled,
                               "marketBroadcastSoundEnabled", QStringLiteral("播放播报提示音"));
  _broadcastContent =
      _addSwitch(broadcast, &Prefs::marketBroadcastShowContent, "marketBroadcastShowContent",
                 QStringLiteral("在提示中显示播报内容"),
                 QStringLiteral("最多显示100个字符；长内容可点击查看全文"));
  body->addWidget(broadcast);

  _testSoundButton = outlinedButton(QStringLiteral("测试声音"), content);
  _testSoundButton->setObjectName(QStringLiteral("testSoundButton"));
  connect(_testSoundButton, &QPushButton::clicked, this, [this] { _testSound(); });
  _testPopupButton = outlinedButton(QStringLiteral("测试弹窗"), content);
  _testPopupButton->setObjectName(QStringLiteral("testPopupButton"));
  // Without a test action there is nothing to run, so the button stays disabled for the life of
  // the dialog.
  _testPopupButton->setEnabled(static_cast<bool>(_testAction));
  connect(_testPopupButton, &QPushButton::clicked, this, [this] { _testPopup(); });
  auto *tests = new QHBoxLayout;
  tests->setContentsMargins(0, 8, 0, 0);
  tests->setSpacing(12);
  tests->addWidget(_testSoundButton);
  tests->addWidget(_testPopupButton);
  tests->addStretch(1);
  body->addLayout(tests);

  _status = new QLabel(content);
  _status->setObjectName(QStringLiteral("statusLine"));
  _status->setWordWrap(true);
  _status->setProperty(kTextStyleProperty, "bodyMedium");
  // Hidden until the first test result, so that it takes no space in the layout.
  _status->hide();
  body->addWidget(_status);

  auto *footnote =
      new QLabel(notificationSettingsFootnote(StorageService::dataDirectory()), content);
  footnote->setObjectName(QStringLiteral("footnote"));
  footnote->setWordWrap(true);
  footnote->setProperty(kTextStyleProperty, "bodySmall");
  body->addWidget(footnote);
  body->addStretch(1);

  auto *scroll = makeTransparentScrollArea(this);
  scroll->setWidget(content);
  scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setSlimScrollBarStyle(scroll->verticalScrollBar(), PqColors::textWeak());

  auto *cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  auto *save = new QPushButton(QStringLiteral("保存"), this);
  save->setObjectName(QStringLiteral("saveButton"));
  for (auto *b : {cancel, save}) {
    b->setProperty("pqRole", "text");
    b->setCursor(Qt::PointingHandCursor);
  }
  // Enter presses Save unless another push button that can act as default has the focus.
  save->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save, &QPushButton::clicked, this, [this] {
    // _saved must be set before accept(), because accept() emits finished and the handler in
    // show() reads saved() at that moment.
    _saved = _working;
    accept();
  });
  auto *actions = new QHBoxLayout;
  actions->setContentsMargins(20, 6, 16, 12);
  actions->addStretch(1);
  actions->addWidget(cancel);
  actions->addWidget(save);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addLayout(header);
  auto *scrollRow = new QHBoxLayout;
  scrollRow->setContentsMargins(20, 0, 12, 0);
  scrollRow->addWidget(scroll);
  layout->addLayout(scrollRow, 1);
  layout->addLayout(actions);

  // Needs the three dependent switches to exist, so it comes after the rows are built. It applies
  // the loaded preferences to the rows before the dialog is first shown.
  _syncEnabled();
  // Wide enough for the content, and no taller than the window it covers.
  const int height = parent ? std::min(720, parent->window()->height() - 60) : 720;
  resize(kContentMaxWidth + 52, std::max(360, height));
}

// Adds one row bound to one preference. The member pointer lets the same code serve any bool
// field: it picks the field to read for the initial state and the one to write on each change. The
// returned switch belongs to its row, which is a child of the card.
PqSwitch *NotificationSettingsDialog::_addSwitch(QWidget *card,
                                                 bool DesktopNotificationPreferences::*field,
                                                 const char *key, const QString &title,
                                                 const QString &subtitle) {
  auto *row = new SwitchRow(title, subtitle, card);
  auto *toggle = row->toggle();
  toggle->setObjectName(QLatin1String(key));  // found by the preference it sets
  toggle->setChecked(_working.*field);
  // Connected only after setChecked, so setting the initial value cannot call _syncEnabled. During
  // construction that would use _broadcastPopup and the other two pointers before they are
  // assigned.
  connect(toggle, &PqSwitch::toggled, this, [this, field](bool on) {
    _working.*field = on;
    _syncEnabled();
  });
  card->layout()->addWidget(row);
  return toggle;
}

// Disables whole rows, not just the switches: the parent of a switch is its SwitchRow, which then
// fades its texts too. Only the enabled state changes, so a choice made earlier is kept in
// _working and returns when the main switch is turned on again. With broadcasts on and the pop-up
// off, the sound row is enabled and the content row is not.
void NotificationSettingsDialog::_syncEnabled() {
  const bool broadcast = _working.marketBroadcastEnabled;
  _broadcastPopup->parentWidget()->setEnabled(broadcast);
  _broadcastSound->parentWidget()->setEnabled(broadcast);
  _broadcastContent->parentWidget()->setEnabled(broadcast && _working.marketBroadcastPopupEnabled);
}

// An empty text hides the line. A success clears the error colour that an earlier failure may have
// left.
void NotificationSettingsDialog::_setStatus(const QString &text, bool failed) {
  _status->setText(text);
  _status->setStyleSheet(failed ? QStringLiteral("color: %1;").arg(PqColors::error().name())
                                : QString());
  _status->setVisible(!text.isEmpty());
}

QCoro::Task<void> NotificationSettingsDialog::_testSound() {
  QPointer<NotificationSettingsDialog> self(this);
  // Disabled while the sound plays, so a second click cannot start another test on top of it.
  _testSoundButton->setEnabled(false);
  const bool played = co_await playNotificationSound();
  if (!self) co_return;
  _testSoundButton->setEnabled(true);
  _setStatus(played ? QStringLiteral("测试声音已播放")
                    : QStringLiteral("声音无法播放，请检查系统的音频设备和音量设置"),
             !played);
}

QCoro::Task<void> NotificationSettingsDialog::_testPopup() {
  // Calling an empty function object would throw, so this also covers calls that do not come from
  // the button.
  if (!_testAction) co_return;
  QPointer<NotificationSettingsDialog> self(this);
  _testPopupButton->setEnabled(false);
  bool shown = true;
  // A copy: the running action must outlive this dialog if it closes meanwhile.
  const TestAction action = _testAction;
  try {
    co_await action();
  } catch (const std::exception &e) {
    shown = false;
    // Logged before the QPointer check, so a failure is recorded even when the dialog has already
    // closed. Nothing here uses the dialog's members.
    logLine(QStringLiteral("[notify] test pop-up failed: ") + errorText(e));
  }
  if (!self) co_return;
  _testPopupButton->setEnabled(true);
  if (shown) _setStatus(QStringLiteral("测试弹窗已显示"));
}

void NotificationSettingsDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), PqColors::bgContainer());
  p.setPen(PqColors::border());
  // A one-pixel outline is drawn one pixel past the right and bottom of its rectangle; shrinking
  // it by one keeps those two edges inside the dialog.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Returns the saved preferences, or no value when the user cancels or the dialog is destroyed
// first. The caller gets its answer only after the save has finished, and an exception thrown by
// the save passes on to the caller.
QCoro::Task<std::optional<DesktopNotificationPreferences>> NotificationSettingsDialog::show(
    QWidget *context, TestAction testAction) {
  QPointer<NotificationSettingsDialog> dialog =
      new NotificationSettingsDialog(context, std::move(testAction));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  Completer<std::optional<DesktopNotificationPreferences>> closed;
  // The raw pointer is valid here because the dialog itself emits finished. With WA_DeleteOnClose
  // the deletion is put off to the event loop, so this runs before destroyed and the real result
  // arrives first.
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [closed, d = dialog.data()]() mutable { closed.complete(d->saved()); });
  // Covers a dialog deleted without finishing, for example together with its parent window.
  // Without it the co_await below would have nothing to wake it.
  QObject::connect(dialog, &QObject::destroyed,
                   [closed]() mutable { closed.complete(std::nullopt); });
  dialog->open();
  const auto saved = co_await closed;
  // Works on the value received from the completer, not on the dialog, which may be gone by now.
  if (saved) co_await DesktopNotificationPreferenceService::save(*saved);
  co_return saved;
}

}  // namespace pq
