#pragma once

#include "data/models/service_records.h"
#include "ui/widgets/pq_overlay_page.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pq {

class ApiService;
class FullScreenImageViewer;
class MarketBroadcastNoticeNotifier;
class PictureLoader;
class PqAppBar;
class PqEmptyState;
class TimelineCard;
class UserNotifier;

// "大盘播报": the market broadcasts as a timeline over the whole window, with
// their pictures, likes and a picture of the timeline to share. Loading the
// list marks the broadcasts read for the signed-in user. A failed load says
// so with a retry and keeps what is shown.
class MarketBroadcastPage : public PqOverlayPage {
  Q_OBJECT
 public:
  static inline const QString title = QStringLiteral("大盘播报");
  static inline const QString brandText = QStringLiteral("Pelloq · 专业缠论分析平台");

  MarketBroadcastPage(ApiService &api, MarketBroadcastNoticeNotifier &notice, UserNotifier &user,
                      PictureLoader &pictures, QWidget *window);

  // Opens the screen over `context`'s window with the running shell's
  // services; nullptr without a shell.
  static MarketBroadcastPage *show(QWidget *context);

  bool isLoading() const { return _loading; }
  QString errorText() const { return _error; }
  const std::vector<MarketBroadcastItem> &items() const { return _items; }
  QList<TimelineCard *> cards() const { return _cards; }
  PqAppBar *appBar() const { return _bar; }
  QToolButton *screenshotButton() const { return _screenshot; }
  QPushButton *retryButton() const;
  PqEmptyState *emptyState() const { return _empty; }
  QLabel *brandLabel() const { return _brand; }
  // What a saved picture holds: the body as shown, without the title bar.
  QWidget *body() const;
  FullScreenImageViewer *viewer() const;

  QCoro::Task<void> load();
  QCoro::Task<void> saveScreenshot();
  void openPictures(const QStringList &addresses, int index);

 private:
  void _showState();
  void _rebuildTimeline();

  ApiService &_api;
  MarketBroadcastNoticeNotifier &_notice;
  UserNotifier &_user;
  PictureLoader &_pictures;
  std::vector<MarketBroadcastItem> _items;
  bool _loaded = false;  // a list has arrived since the screen opened
  bool _loading = false;
  QString _error;
  int _generation = 0;

  PqAppBar *_bar;
  QToolButton *_screenshot;
  QWidget *_errorBanner;
  QLabel *_errorBannerText;
  QPushButton *_errorBannerRetry;
  QStackedWidget *_states;
  QWidget *_errorView;
  QPushButton *_retry;
  PqEmptyState *_empty;
  QScrollArea *_scroll;
  QWidget *_timeline;
  QVBoxLayout *_timelineLayout;
  QLabel *_brand;
  QList<TimelineCard *> _cards;
  QPointer<FullScreenImageViewer> _viewer;
};

}  // namespace pq
