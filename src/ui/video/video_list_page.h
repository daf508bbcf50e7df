#pragma once

#include "data/models/message_records.h"
#include "ui/video/video_player_page.h"
#include "ui/video/video_rules.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace pq {

class ApiService;
class PictureLoader;
class PqAppBar;
class PqEmptyState;
class PqSpinner;
class UserNotifier;
class VideoTile;

// "/video", "查看视频": the tutorial videos page by page, as a grid whose
// columns follow the window's width or, on a narrow window, a list. A video
// is liked from its like count and played in the player screen; an account
// whose membership ran out is offered the upgrade instead.
class VideoListPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString title = QStringLiteral("查看视频");
  static constexpr int kPageSize = 20;
  static constexpr int kLoadMoreDistance = 100;
  static constexpr int kGridSpacing = 12;

  VideoListPage(ApiService &api, UserNotifier &user, PictureLoader &pictures,
                QWidget *parent = nullptr);

  const std::vector<VideoInfo> &videos() const { return _videos; }
  int lastPage() const { return _page; }
  bool hasMore() const { return _hasMore; }
  bool isLoading() const { return _loading; }
  bool isLoadingMore() const { return _loadingMore; }
  QString errorText() const { return _error; }
  VideoListLayout listLayout() const { return _layout; }
  QList<VideoTile *> tiles() const { return _tiles; }
  QWidget *loadingMoreRow() const { return _moreRow; }
  QPushButton *retryButton() const { return _retry; }
  QScrollArea *scrollArea() const { return _scroll; }
  PqAppBar *appBar() const { return _bar; }
  // The player opened last, while it is open.
  VideoPlayerPage *player() const { return _player; }

  QCoro::Task<void> loadFirstPage();
  QCoro::Task<void> loadMore();
  QCoro::Task<void> likeVideo(VideoInfo video);
  QCoro::Task<void> playVideo(VideoInfo video);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _showState();
  void _rebuildGrid();
  void _appendTiles(std::size_t from);
  void _placeTiles();
  void _onScrolled(int value);
  VideoTile *_tileFor(std::int64_t vid) const;

  ApiService &_api;
  UserNotifier &_user;
  PictureLoader &_pictures;
  std::vector<VideoInfo> _videos;
  int _page = 1;
  bool _hasMore = false;
  bool _loading = false;
  bool _loadingMore = false;
  QString _error;
  int _firstPageGeneration = 0;
  VideoListLayout _layout;

  PqAppBar *_bar;
  QToolButton *_refresh;
  QStackedWidget *_states;
  PqSpinner *_spinner;
  QWidget *_errorView;
  QLabel *_errorLabel;
  QPushButton *_retry;
  PqEmptyState *_empty;
  QScrollArea *_scroll;
  QWidget *_grid;
  QGridLayout *_gridLayout;
  QWidget *_moreRow;
  QList<VideoTile *> _tiles;
  int _placedColumns = 0;  // how the grid was last laid out
  qsizetype _placedCount = -1;
  QPointer<VideoPlayerPage> _player;
};

}  // namespace pq
