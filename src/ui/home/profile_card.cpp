/*
 * Builds the home screen's account card and redraws it from one stored state. The constructor lays
 * out three rows, for the account, the summary and the invite code, and forwards button clicks as
 * signals, so the card itself opens nothing. setState replaces the whole state and _render derives
 * the changing texts, colours, icons and visibility from it. A palette change runs _render again
 * with the same state, so whatever depends on the state or the theme belongs there and not in the
 * constructor.
 */
#include "ui/home/profile_card.h"

#include "ui/home/home_rules.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

QLabel *label(const char *style, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setProperty(kTextStyleProperty, style);
  return l;
}

QPushButton *linkButton(const QString &text, const char *name, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  b->setCursor(Qt::PointingHandCursor);
  b->setFlat(true);
  b->setIconSize(QSize(18, 18));
  return b;
}

// Goes through setStyleSheetIfChanged because _render calls this for the links on every state and
// palette change, mostly with the same result. The font size is 14 times kFontScale, rounded to
// whole pixels as the sheet needs.
void styleLink(QPushButton *b, const QColor &color, bool bold) {
  setStyleSheetIfChanged(b, QStringLiteral("QPushButton { border: none; background: transparent;"
                                           " padding: 4px 6px; color: %1; font-size: %2px;"
                                           " font-weight: %3; }"
                                           "QPushButton:hover { background: palette(midlight);"
                                           " border-radius: 6px; }")
                                .arg(color.name())
                                .arg(qRound(14 * kFontScale))
                                .arg(bold ? 700 : 500));
}

// A small red circle over the corner of what it marks.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget *parent) : QWidget(parent) {
    setFixedSize(8, 8);
    // Without this the dot would take the clicks that land on it, and that corner of the button
    // beneath would be dead.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The colour is read at each paint, so a repaint after a theme change picks up the new one.
    p.setBrush(PqColors::error());
    p.drawEllipse(rect());
  }
};

QWidget *divider(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setProperty("pqRole", "divider");
  return line;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// _broadcast must be declared before _broadcastDot, and _inviteRow before _invite and _ranking,
// because the later ones take the earlier as parent.
ProfileCard::ProfileCard(QWidget *parent)
    : PqCard(parent),
      _account(new QToolButton(this)),
      _name(label("titleMedium", this)),
      _phone(label("bodySmall", this)),
      _upgrade(linkButton(QStringLiteral("我要升级"), "profileUpgrade", this)),
      _newBadge(new QLabel(QStringLiteral("新"), this)),
      _calendar(new PqIconView(
          PqIconName::calendar, 18, [] { return PqColors::textSecondary(); }, this)),
      _summary(label("bodyMedium", this)),
      _broadcast(linkButton(QStringLiteral("大盘播报"), "profileBroadcast", this)),
      _broadcastDot(new Dot(_broadcast)),
      _inviteRow(new QWidget(this)),
      _invite(label("bodyMedium", _inviteRow)),
      _ranking(linkButton(QStringLiteral("排行榜"), "profileRanking", _inviteRow)) {
  setObjectName(QStringLiteral("profileCard"));
  contentLayout()->setSpacing(10);

  _account->setObjectName(QStringLiteral("profileAccount"));
  _account->setToolTip(QStringLiteral("账户设置"));
  _account->setCursor(Qt::PointingHandCursor);
  _account->setIconSize(QSize(36, 36));
  // The hover radius of 22 is half of this size, which makes the highlight a circle around the 36
  // pixel icon.
  _account->setFixedSize(44, 44);
  _account->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 22px; background: transparent; }"
                     "QToolButton:hover { background: palette(midlight); }"));
  connect(_account, &QToolButton::clicked, this, &ProfileCard::accountSettingsRequested);
  _name->setObjectName(QStringLiteral("profileName"));
  _phone->setObjectName(QStringLiteral("profilePhone"));
  _newBadge->setObjectName(QStringLiteral("profileNewBadge"));
  _newBadge->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px;"
                     " padding: 0 5px; font-size: %2px; font-weight: 700; }")
          .arg(PqColors::error().name())
          .arg(qRound(10 * kFontScale)));
  connect(_upgrade, &QPushButton::clicked, this, &ProfileCard::upgradeRequested);

  auto *first = new QHBoxLayout;
  first->setSpacing(10);
  first->addWidget(_account);
  auto *who = new QVBoxLayout;
  who->setSpacing(2);
  who->addWidget(_name);
  who->addWidget(_phone);
  // The names take the spare width, which keeps the upgrade link and the badge at the right edge.
  first->addLayout(who, 1);
  first->addWidget(_upgrade, 0, Qt::AlignVCenter);
  first->addWidget(_newBadge, 0, Qt::AlignVCenter);
  contentLayout()->addLayout(first);
  contentLayout()->addWidget(divider(this));

  _summary->setObjectName(QStringLiteral("profileSummary"));
  // A long summary wraps within its stretch, so the calendar icon and the broadcast link keep
  // their places.
  _summary->setWordWrap(true);
  connect(_broadcast, &QPushButton::clicked, this, &ProfileCard::broadcastRequested);
  auto *second = new QHBoxLayout;
  second->setSpacing(8);
  second->addWidget(_calendar, 0, Qt::AlignVCenter);
  second->addWidget(_summary, 1);
  second->addWidget(_broadcast, 0, Qt::AlignVCenter);
  contentLayout()->addLayout(second);

  _inviteRow->setObjectName(QStringLiteral("profileInviteRow"));
  _invite->setObjectName(QStringLiteral("profileInvite"));
  // Set explicitly because _render writes the code in HTML for its bold gold part. It also means
  // that anything inserted there has to be escaped.
  _invite->setTextFormat(Qt::RichText);
  connect(_ranking, &QPushButton::clicked, this, &ProfileCard::rankingRequested);
  // The third row has a widget of its own, so hiding that one widget removes the icon, the code
  // and the ranking link together. Its margins are zero to line up with the rows above.
  auto *third = new QHBoxLayout(_inviteRow);
  third->setContentsMargins(0, 0, 0, 0);
  third->setSpacing(8);
  third->addWidget(new PqIconView(
                       PqIconName::gift, 18, [] { return home::goldColor(); }, _inviteRow),
                   0, Qt::AlignVCenter);
  third->addWidget(_invite, 1);
  third->addWidget(_ranking, 0, Qt::AlignVCenter);
  contentLayout()->addWidget(_inviteRow);
  // Fills the card from the default state, so it has texts and styles even before the first
  // setState.
  _render();
}

void ProfileCard::setState(const ProfileCardState &state) {
  _state = state;
  _render();
}

// Sets everything anew and does not look at what was shown before, so it can run any number of
// times. Both outcomes of a condition must therefore be written out, or a mark from an earlier
// state would stay.
void ProfileCard::_render() {
  const UserInfo &u = _state.user;
  // The summary helpers take an optional user; here it is always filled, even when the state still
  // holds a default one.
  const std::optional<UserInfo> user = u;
  _account->setIcon(pqIcon(PqIconName::account, PqColors::accent()));
  _name->setText(home::displayName(u));
  _phone->setText(home::maskPhone(u.phone));

  if (_state.newReply) {
    styleLink(_upgrade, PqColors::error(), true);
    _upgrade->setIcon(pqIcon(PqIconName::bell, PqColors::error()));
  } else {
    styleLink(_upgrade, PqColors::accent(), false);
    // An empty icon takes the bell away again once the reply has been seen.
    _upgrade->setIcon(QIcon());
  }
  _newBadge->setVisible(_state.newReply);

  _summary->setText(home::accountSummary(user));
  setStyleSheetIfChanged(
      _summary,
      QStringLiteral("QLabel { color: %1; }")
          .arg((home::summaryInGold(user) ? home::goldColor() : PqColors::textSecondary()).name()));

  // One flag drives the link's colour and weight, the filled or plain icon and the dot, so they
  // cannot disagree.
  const bool unread = _state.unreadBroadcast;
  styleLink(_broadcast, unread ? PqColors::error() : PqColors::accent(), unread);
  _broadcast->setIcon(pqIcon(unread ? PqIconName::megaphoneFilled : PqIconName::megaphone,
                             unread ? PqColors::error() : PqColors::accent()));
  _broadcastDot->setVisible(unread);
  // The dot is a child of the button and in no layout, so it is placed by hand, 2 pixels in from
  // the button's top left corner.
  _broadcastDot->move(2, 2);
  _broadcastDot->raise();

  // Shown for the value 1 alone. The text below is set even while the row is hidden, so it is
  // right as soon as the row appears.
  _inviteRow->setVisible(u.yaoqin == 1);
  // Escaping makes a "<" in the invite code show as a character instead of starting a tag. Passing
  // both values in one arg call fills them in a single pass, so a "%1" inside the code is not
  // replaced.
  _invite->setText(QStringLiteral("邀请码：<b style=\"color:%1\">%2</b>")
                       .arg(home::goldColor().name(), _state.inviteCode.toHtmlEscaped()));
  styleLink(_ranking, PqColors::accent(), false);
}

void ProfileCard::changeEvent(QEvent *event) {
  // A theme change arrives as a new palette: colours set here follow it.
  if (event->type() == QEvent::PaletteChange) _render();
  PqCard::changeEvent(event);
}

}  // namespace pq
