/*
 * Builds the invite ranking screen and keeps it current. A load fetches the result into one
 * member, and the rebuild step then turns that member, the user's state and the current theme into
 * a fresh widget tree that replaces the old one in the scroll area. A theme change runs the same
 * rebuild without a new request, while a change of user state only touches the invite code label
 * and its copy button. Spinner and list share one place, and the loading flag decides which shows.
 * The coroutines guard themselves against the page being deleted while they wait.
 */
#include "ui/ranking/ranking_page.h"

#include "data/api/api_service.h"
#include "data/session/user_notifier.h"
#include "ui/app/navigator.h"
#include "ui/app/session_redirect.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/page_load_trigger.h"
#include "ui/widgets/page_screenshot.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_card.h"
#include "ui/widgets/pq_elided_text.h"
#include "ui/widgets/pq_framed_panel.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_scroll_area.h"
#include "ui/widgets/pq_spinner.h"
#include "ui/widgets/pq_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kMaxContentWidth = 720;
constexpr QRgb kGold = 0xFFFFD700;

// Gold text reads on the dark theme; the light theme needs a deeper gold.
QColor goldText() {
  return ClientThemeController::instance().isLight() ? QColor(0xB8, 0x86, 0x0B)
                                                     : QColor::fromRgba(kGold);
}

// A round badge with the position: white on the medal colour for the first
// three, the secondary text on a soft fill after them (the input colour is
// the card's own in the dark theme, so the badge would not show).
class PositionBadge : public QWidget {
 public:
  // The position counts from 0, as in rankingMedalColor, and only text() adds one: position 0
  // shows "1" and position 9 shows "10".
  PositionBadge(int position, QWidget *parent) : QWidget(parent), _position(position) {
    setFixedSize(30, 30);
  }
  QString text() const { return QString::number(_position + 1); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool medal = _position < 3;
    p.setPen(Qt::NoPen);
    p.setBrush(medal ? rankingMedalColor(_position) : PqColors::bgSoft());
    p.drawEllipse(rect());
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(medal ? QColor(Qt::white) : PqColors::textSecondary());
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  int _position;
};

class Avatar : public QWidget {
 public:
  explicit Avatar(QWidget *parent) : QWidget(parent) { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PqColors::bgSoft());
    p.drawEllipse(rect());
    // The icon is 40 - 18 = 22 wide, so an offset of 9 centres it in the circle (9 + 22 + 9 = 40).
    // A new widget size needs a new offset.
    p.drawPixmap(9, 9,
                 pqIconPixmap(PqIconName::person, width() - 18, PqColors::textSecondary(),
                              devicePixelRatioF()));
  }
};

// The colour is fixed into the pixmap here, so a label made this way cannot follow a theme change;
// _rebuild makes new ones instead.
QLabel *iconLabel(PqIconName kind, const QColor &color, int size, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setPixmap(pqIcon(kind, color).pixmap(size, size));
  label->setFixedSize(size, size);
  return label;
}

// The property's QVariant stores `style` as a QString, so the pointer need not outlive the call.
QLabel *textLabel(const QString &text, const char *style, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setProperty(kTextStyleProperty, style);
  return label;
}

QPushButton *linkButton(const QString &text, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setProperty("pqRole", "text");
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// Positions past the third share the paler gold. Only the trophies show it, since PositionBadge
// asks for a medal colour just for positions 0 to 2.
QColor rankingMedalColor(int position) {
  switch (position) {
    case 0:
      return QColor::fromRgba(0xFFFFD700);
    case 1:
      return QColor::fromRgba(0xFFC0C0C0);
    case 2:
      return QColor::fromRgba(0xFFCD7F32);
    default:
      return QColor::fromRgba(0xFFE6C35C);
  }
}

// The limit is inclusive: 19 invites give the first text, 20 the second. Both texts spell out the
// number 20, so a change of kUpgradeInvites must change them too.
QString rankingUpgradeNote(std::int64_t inviteCount) {
  return inviteCount < RankingPage::kUpgradeInvites
             ? QStringLiteral("邀请满20个用户后，可以联系我们，审核后可能会为您免费升级。")
             : QStringLiteral("您已邀请满20个用户，可以联系我们，审核后可能会为您免费升级。");
}

RankingPage::RankingPage(ApiService &api, UserNotifier &user, QWidget *parent)
    : QWidget(parent),
      _api(api),
      _user(user),
      _bar(new PqAppBar(title, this)),
      _spinner(new PqSpinner(32, this)),
      _scroll(makeTransparentScrollArea(this)),
      _content(new QWidget) {
  setObjectName(QStringLiteral("rankingPage"));
  setWindowTitle(title);
  _refresh = _bar->addAction(PqIconName::refresh, QStringLiteral("刷新"));
  _screenshot = _bar->addAction(PqIconName::camera, QStringLiteral("保存截图"));
  // The returned task is dropped. A QCoro task starts at once and runs on without its handle, so
  // nobody here would see an exception; loadRanking therefore handles std::exception itself.
  connect(_refresh, &QToolButton::clicked, this, [this] { loadRanking(); });
  connect(_screenshot, &QToolButton::clicked, this, [this] { saveScreenshot(); });

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(_bar);
  // Spinner and scroll area both take the stretch, but _setLoading shows only one at a time, so
  // the visible one gets all the room below the bar.
  outer->addWidget(_spinner, 1, Qt::AlignCenter);
  _scroll->setWidget(_content);
  outer->addWidget(_scroll, 1);

  connect(&_user, &UserNotifier::stateChanged, this, [this] { _refreshInviteCode(); });
  // Colours chosen when the rows are built follow a theme change.
  _themeListener = ClientThemeController::instance().addListener([this] { _rebuild(); });
  // The first build runs before any data has arrived, so the labels and buttons the accessors hand
  // out exist from construction on. It needs _scroll, and _setLoading needs the two bar actions,
  // so both calls come after those are made.
  _rebuild();
  _setLoading(true);
  new PageLoadTrigger(this, [this] { loadRanking(); });
}

void RankingPage::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    navigateBack();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Disabling refresh keeps a second click from starting another request while one is running.
void RankingPage::_setLoading(bool loading) {
  _loading = loading;
  _spinner->setVisible(loading);
  _scroll->setVisible(!loading);
  _screenshot->setEnabled(!loading);
  _refresh->setEnabled(!loading);
}

// The page can be deleted while the request is pending, so `self` is checked after the wait, on
// success and on failure alike, before any member is touched. _result is replaced only once a full
// answer is there; a failed load leaves the previous ranking in place.
QCoro::Task<void> RankingPage::loadRanking() {
  QPointer<RankingPage> self(this);
  _setLoading(true);
  try {
    auto loading = _api.getRanking();
    RankingResult result = co_await loading;
    if (!self) co_return;
    _result = std::move(result);
    _rebuild();
  } catch (const std::exception &) {
    // Logged by the request facade; what was shown stays.
    if (!self) co_return;
    showToast(this, QStringLiteral("加载排行榜失败"));
  }
  // Reached after success and after a handled failure, so the spinner does not stay up when the
  // request fails. On success the new rows are already built when the list reappears.
  _setLoading(false);
}

// Runs on every user state change and at the end of each _rebuild. Without a code the label shows
// a placeholder and copying is disabled.
void RankingPage::_refreshInviteCode() {
  if (!_inviteCode) return;
  const QString code = _user.state().inviteCode();
  _inviteCode->setText(code.isEmpty() ? QStringLiteral("----") : code);
  _copy->setEnabled(!code.isEmpty());
}

// Takes the code from the user state, not from the label, so the "----" placeholder can never
// reach the clipboard.
void RankingPage::copyInviteCode() {
  const QString code = _user.state().inviteCode();
  if (code.isEmpty()) return;
  QGuiApplication::clipboard()->setText(code);
  showToast(this, QStringLiteral("邀请码 ") + code + QStringLiteral(" 已复制"));
}

// The card is parented to _content, so _rebuild must have pointed that at the new tree before it
// calls this.
QWidget *RankingPage::_rankingRow(int position, const RankingItem &item) {
  auto *card = new PqCard(QMargins(), QMargins(14, 12, 16, 12), _content);
  card->setObjectName(QStringLiteral("rankingRow"));
  auto *row = new QHBoxLayout;
  row->setSpacing(12);
  auto *badge = new PositionBadge(position, card);
  badge->setObjectName(QStringLiteral("positionBadge"));
  badge->setAccessibleName(badge->text());
  row->addWidget(badge);
  row->addWidget(new Avatar(card));

  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *nameRow = new QHBoxLayout;
  nameRow->setSpacing(6);
  auto *name = new PqElidedText(item.name, 1, card);
  name->setObjectName(QStringLiteral("rankingName"));
  name->setTextFont(qRound(15 * kFontScale), QFont::DemiBold);
  name->setColorRole(&PqColors::textPrimary);
  // Preferred lets a long name shrink, while the stretch added after the chip takes the spare
  // width, so the chip stays right behind a short name.
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  nameRow->addWidget(name, 0);
  if (item.isMe) {
    auto *me = new QLabel(QStringLiteral("我"), card);
    me->setObjectName(QStringLiteral("meChip"));
    me->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px;"
                                     " padding: 0 5px; font-size: 12px;")
                          .arg(PqColors::accent().name()));
    nameRow->addWidget(me, 0, Qt::AlignVCenter);
  }
  nameRow->addStretch(1);
  texts->addLayout(nameRow);
  auto *count = textLabel(QStringLiteral("邀请 %1 人").arg(item.inviteCount), "bodySmall", card);
  count->setObjectName(QStringLiteral("rankingCount"));
  texts->addWidget(count);
  row->addLayout(texts, 1);
  row->addWidget(iconLabel(PqIconName::trophy, rankingMedalColor(position), 26, card));
  card->contentLayout()->addLayout(row);
  return card;
}

void RankingPage::_rebuild() {
  // The content is rebuilt whole: it is small and the theme may have changed.
  const int scroll = _scroll->verticalScrollBar()->value();
  auto *fresh = new QWidget;
  fresh->setObjectName(QStringLiteral("rankingContent"));
  fresh->setAutoFillBackground(false);
  // Switched before any row is made, because _rankingRow uses it as parent. The old tree still
  // lives in the scroll area until setWidget below; by then _rows and the label and button members
  // must all point into the new one.
  _content = fresh;
  _rows.clear();

  QVBoxLayout *col = addCentredColumn(fresh, kMaxContentWidth, QMargins(16, 12, 16, 24));
  QWidget *column = col->parentWidget();
  col->setSpacing(12);

  // 1. My invite code and how many I invited.
  auto *codeCard = new PqCard(column);
  auto *codeHead = new QHBoxLayout;
  codeHead->addWidget(textLabel(QStringLiteral("我的专属邀请码"), "bodyMedium", codeCard));
  codeHead->addStretch(1);
  _copy = linkButton(QStringLiteral("复制"), codeCard);
  _copy->setIcon(pqIcon(PqIconName::copy, PqColors::accent()));
  _copy->setIconSize(QSize(16, 16));
  _copy->setLayoutDirection(Qt::RightToLeft);  // the icon after the word
  connect(_copy, &QPushButton::clicked, this, &RankingPage::copyInviteCode);
  codeHead->addWidget(_copy);
  codeCard->contentLayout()->addLayout(codeHead);
  // Left without text here; _refreshInviteCode fills it at the end of the rebuild.
  _inviteCode = new QLabel(codeCard);
  _inviteCode->setObjectName(QStringLiteral("inviteCode"));
  _inviteCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _inviteCode->setStyleSheet(
      QStringLiteral("color: %1; font-size: 34px; font-weight: 800; letter-spacing: 8px;")
          .arg(goldText().name()));
  codeCard->contentLayout()->addWidget(_inviteCode);
  auto *divider = new QFrame(codeCard);
  divider->setProperty("pqRole", "divider");
  codeCard->contentLayout()->addWidget(divider);
  _inviteCount = new QLabel(codeCard);
  _inviteCount->setObjectName(QStringLiteral("inviteCount"));
  _inviteCount->setTextFormat(Qt::RichText);
  _inviteCount->setProperty(kTextStyleProperty, "bodyLarge");
  _inviteCount->setText(QStringLiteral("已邀请 <b style=\"color:%1\">%2</b> 人")
                            .arg(PqColors::accent().name())
                            .arg(_result.myInviteCount));
  codeCard->contentLayout()->addWidget(_inviteCount);
  col->addWidget(codeCard);

  // 2. The upgrade note.
  // A gold-tinted box.
  auto *note = new PqFramedPanel(
      [] {
        // The theme is read inside the function, so each call gives the colours of the current
        // theme. The fill alpha of 40 is about 16 % opacity on light, 26 about 10 % on dark.
        QColor fill = QColor::fromRgba(kGold);
        fill.setAlpha(ClientThemeController::instance().isLight() ? 40 : 26);
        QColor edge = QColor::fromRgba(kGold);
        edge.setAlpha(90);
        return PqFramedPanel::Colors{fill, edge};
      },
      column);
  auto *noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(14, 12, 8, 12);
  noteRow->setSpacing(10);
  noteRow->addWidget(iconLabel(PqIconName::gift, goldText(), 22, note), 0, Qt::AlignTop);
  _upgradeNote = textLabel(rankingUpgradeNote(_result.myInviteCount), "bodyMedium", note);
  _upgradeNote->setObjectName(QStringLiteral("upgradeNote"));
  _upgradeNote->setWordWrap(true);
  noteRow->addWidget(_upgradeNote, 1);
  _contact = linkButton(QStringLiteral("联系升级"), note);
  connect(_contact, &QPushButton::clicked, this, [] { navigatePush(routes::message); });
  noteRow->addWidget(_contact, 0, Qt::AlignVCenter);
  col->addWidget(note);

  // 3. The heading of the ranking.
  auto *heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(iconLabel(PqIconName::trophy, QColor::fromRgba(kGold), 22, column));
  heading->addWidget(textLabel(QStringLiteral("邀请达人榜"), "titleMedium", column));
  // A fixed caption: the loop below shows as many rows as the result holds.
  auto *top = textLabel(QStringLiteral("TOP10"), "bodySmall", column);
  heading->addWidget(top);
  heading->addStretch(1);
  col->addSpacing(4);
  col->addLayout(heading);

  // 4. One row per inviter, in the order received.
  for (int i = 0; i < int(_result.ranking.size()); ++i) {
    QWidget *row = _rankingRow(i, _result.ranking[std::size_t(i)]);
    col->addWidget(row);
    _rows << row;
  }
  // Keeps a short list at the top instead of spreading its rows over the height.
  col->addStretch(1);

  _scroll->setWidget(fresh);  // deletes the previous content
  _refreshInviteCode();
  // The new content is not laid out yet, so its scroll range could still cut the value short; the
  // timer waits for the next pass of the event loop. If the list got shorter, the bar clamps: a
  // saved 400 with a new maximum of 250 ends at 250.
  if (scroll > 0)
    QTimer::singleShot(0, this, [this, scroll] { _scroll->verticalScrollBar()->setValue(scroll); });
}

QList<QWidget *> RankingPage::screenshotParts() const {
  return {_bar, _content};
}

QCoro::Task<void> RankingPage::saveScreenshot() {
  if (_loading) co_return;
  QPointer<RankingPage> self(this);
  // The parts are looked up when asked for, not now, so a rebuild in between yields the current
  // _content rather than a deleted one, and a deleted page yields an empty list.
  auto parts = [self] { return self ? self->screenshotParts() : QList<QWidget *>{}; };
  // Built outside the co_await: g++ 12 may destroy its temporaries twice.
  auto saving = pq::saveScreenshot(this, parts, QStringLiteral("ranking_"));
  co_await saving;
}

}  // namespace pq
