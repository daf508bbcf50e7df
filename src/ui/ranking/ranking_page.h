#pragma once

#include "data/models/service_records.h"
#include "wire/util/listener_remover.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pq {

class ApiService;
class PqAppBar;
class PqSpinner;
class UserNotifier;

// The badge and trophy colour of a ranking position (0 = first).
QColor rankingMedalColor(int position);

// The note under the invite code, by how many users were invited.
QString rankingUpgradeNote(std::int64_t inviteCount);

// "/ranking": the user's invite code with a copy action, how many users the
// user invited, the free-upgrade note and the server's ranking of inviters.
// The whole screen can be saved as a picture for sharing.
class RankingPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString title = QStringLiteral("邀请排行榜");
  static constexpr std::int64_t kUpgradeInvites = 20;

  RankingPage(ApiService &api, UserNotifier &user, QWidget *parent = nullptr);

  bool isLoading() const { return _loading; }
  const RankingResult &result() const { return _result; }
  PqAppBar *appBar() const { return _bar; }
  QToolButton *screenshotButton() const { return _screenshot; }
  QToolButton *refreshButton() const { return _refresh; }
  QLabel *inviteCodeLabel() const { return _inviteCode; }
  QPushButton *copyButton() const { return _copy; }
  QLabel *inviteCountLabel() const { return _inviteCount; }
  QLabel *upgradeNoteLabel() const { return _upgradeNote; }
  QPushButton *contactButton() const { return _contact; }
  // The ranking rows as shown, top first.
  QList<QWidget *> rows() const { return _rows; }
  // Everything the screenshot holds: the bar and the whole list.
  QList<QWidget *> screenshotParts() const;

  QCoro::Task<void> loadRanking();
  void copyInviteCode();
  QCoro::Task<void> saveScreenshot();

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void _rebuild();
  void _refreshInviteCode();
  void _setLoading(bool loading);
  QWidget *_rankingRow(int position, const RankingItem &item);

  ApiService &_api;
  UserNotifier &_user;
  RankingResult _result;
  bool _loading = true;

  PqAppBar *_bar;
  QToolButton *_refresh;
  QToolButton *_screenshot;
  PqSpinner *_spinner;
  QScrollArea *_scroll;
  QWidget *_content;
  QLabel *_inviteCode = nullptr;
  QPushButton *_copy = nullptr;
  QLabel *_inviteCount = nullptr;
  QLabel *_upgradeNote = nullptr;
  QPushButton *_contact = nullptr;
  QVBoxLayout *_list = nullptr;
  QList<QWidget *> _rows;
  ListenerRemover _themeListener;
};

}  // namespace pq
