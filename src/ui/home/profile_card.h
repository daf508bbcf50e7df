#pragma once

#include "data/models/login.h"
#include "ui/widgets/pq_card.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace pq {

class PqIconView;

// What the profile card shows.
struct ProfileCardState {
  UserInfo user;
  QString inviteCode;
  bool newReply = false;         // an operator replied: "我要升级" turns red with "新"
  bool unreadBroadcast = false;  // "大盘播报" turns red with a dot
};

// The signed-in user's card at the top of the home screen: name and masked
// phone, the upgrade link, the membership summary with the broadcast button,
// and the invite code for users who may invite.
class ProfileCard : public PqCard {
  Q_OBJECT
 public:
  explicit ProfileCard(QWidget *parent = nullptr);

  void setState(const ProfileCardState &state);

  QToolButton *accountButton() const { return _account; }
  QLabel *nameLabel() const { return _name; }
  QLabel *phoneLabel() const { return _phone; }
  QPushButton *upgradeLink() const { return _upgrade; }
  QLabel *newBadge() const { return _newBadge; }
  QLabel *summaryLabel() const { return _summary; }
  QPushButton *broadcastButton() const { return _broadcast; }
  QWidget *broadcastDot() const { return _broadcastDot; }
  QWidget *inviteRow() const { return _inviteRow; }
  QLabel *inviteLabel() const { return _invite; }
  QPushButton *rankingLink() const { return _ranking; }

 Q_SIGNALS:
  void accountSettingsRequested();
  void upgradeRequested();
  void broadcastRequested();
  void rankingRequested();

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void _render();

  ProfileCardState _state;
  QToolButton *_account;
  QLabel *_name;
  QLabel *_phone;
  QPushButton *_upgrade;
  QLabel *_newBadge;
  PqIconView *_calendar;
  QLabel *_summary;
  QPushButton *_broadcast;
  QWidget *_broadcastDot;
  QWidget *_inviteRow;
  QLabel *_invite;
  QPushButton *_ranking;
};

}  // namespace pq
