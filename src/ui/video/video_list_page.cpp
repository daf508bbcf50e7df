/*
 * Fetches the videos a page at a time and shows them as tiles, behind a stack of four views:
 * spinner, error, empty and grid. loadFirstPage replaces the list, and loadMore appends to it when
 * scrolling nears the end; _firstPageGeneration marks answers that a newer first-page load has
 * overtaken. The tiles are built from _videos, so both have to change together. The requests are
 * coroutines that check after a wait whether the page still exists before they touch it.
 */
#include "ui/video/video_list_page.h"

#include "data/api/api_service.h"
#include "data/session/user_notifier.h"
#include "data/upload/picture_address.h"
#include "ui/app/navigator.h"
#include "ui/settings/account_access_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/video/video_player_page.h"
#include "ui/video/video_tile.h"
#include "ui/widgets/page_load_trigger.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_empty_state.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_scroll_area.h"
#include "ui/widgets/pq_spinner.h"
#include "ui/widgets/pq_toast.h"
#include "ui/widgets/session_bound.h"
#include "wire/log.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kSideMargin = 16;
constexpr int kWideRowHeight = 112;
const QString kLoadFailed = QStringLiteral("加载失败，请稍后重试");

}  // namespace

// Members are built in the order the header declares them, not the order written here: _grid has
// to stay declared before _gridLayout, which is constructed on it.
VideoListPage::VideoListPage(ApiService &api, UserNotifier &user, PictureLoader &pictures,
                             QWidget *parent)
    : QWidget(parent),
      _api(api),
      _user(user),
      _pictures(pictures),
      _bar(new PqAppBar(title, this)),
      _states(new QStackedWidget(this)),
      _spinner(new PqSpinner(32)),
      _errorView(new QWidget),
      _errorLabel(new QLabel(kLoadFailed)),
      _retry(new QPushButton(QStringLiteral("重试"))),
      _empty(new PqEmptyState(QStringLiteral("暂无视频"),
                              pqIcon(PqIconName::video, PqColors::textMuted()))),
      _scroll(makeTransparentScrollArea(nullptr)),
      _grid(new QWidget),
      _gridLayout(new QGridLayout(_grid)),
      _moreRow(new QWidget) {
  setObjectName(QStringLiteral("videoListPage"));
  setWindowTitle(title);
  _refresh = _bar->addAction(PqIconName::refresh, QStringLiteral("刷新"));
  connect(_refresh, &QToolButton::clicked, this, [this] { loadFirstPage(); });

  auto *spinnerBox = new QWidget;
  auto *spinnerLayout = new QVBoxLayout(spinnerBox);
  spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);

  auto *errorLayout = new QVBoxLayout(_errorView);
  _errorLabel->setProperty(kTextStyleProperty, "bodyMedium");
  _errorLabel->setAlignment(Qt::AlignHCenter);
  _retry->setProperty("pqRole", "text");
  _retry->setCursor(Qt::PointingHandCursor);
  connect(_retry, &QPushButton::clicked, this, [this] { loadFirstPage(); });
  errorLayout->addStretch(1);
  errorLayout->addWidget(_errorLabel, 0, Qt::AlignHCenter);
  errorLayout->addWidget(_retry, 0, Qt::AlignHCenter);
  errorLayout->addStretch(1);

  _grid->setAutoFillBackground(false);
  _gridLayout->setContentsMargins(kSideMargin, 8, kSideMargin, 16);
  _gridLayout->setSpacing(kGridSpacing);
  _gridLayout->setAlignment(Qt::AlignTop);
  auto *moreLayout = new QHBoxLayout(_moreRow);
  moreLayout->addWidget(new PqSpinner(20, _moreRow), 0, Qt::AlignCenter);
  _moreRow->setFixedHeight(48);
  _moreRow->hide();
  _scroll->setWidget(_grid);
  connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &VideoListPage::_onScrolled);
  // Cells are sized from the room the list really has.
  _scroll->viewport()->installEventFilter(this);

  // The order of these four calls fixes the indexes _showState uses: 0 spinner, 1 error, 2 empty,
  // 3 grid.
  _states->addWidget(spinnerBox);
  _states->addWidget(_errorView);
  _states->addWidget(_empty);
  _states->addWidget(_scroll);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(_bar);
  outer->addWidget(_states, 1);
  // Set before any request exists, so the page opens on the spinner and not on the empty view, and
  // loadMore stays shut until the first page has come.
  _loading = true;
  _showState();
  new PageLoadTrigger(this, [this] { loadFirstPage(); });
}

void VideoListPage::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    navigateBack();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The first match wins: a reload shows the spinner even over a filled list, and a failed one shows
// the error although the former videos are still in _videos.
void VideoListPage::_showState() {
  if (_loading)
    _states->setCurrentIndex(0);
  else if (!_error.isEmpty())
    _states->setCurrentIndex(1);
  else if (_videos.empty())
    _states->setCurrentIndex(2);
  else
    _states->setCurrentIndex(3);
  _refresh->setEnabled(!_loading);
}

QCoro::Task<void> VideoListPage::loadFirstPage() {
  QPointer<VideoListPage> self(this);
  // Each call takes a new number. With calls 1 and 2 under way, the answer to 1 finds 2 in the
  // field and is dropped at the check below, leaving _loading for call 2 to clear.
  const int generation = ++_firstPageGeneration;
  _loading = true;
  _error.clear();
  _page = 1;
  _showState();
  QString error;
  std::vector<VideoInfo> videos;
  try {
    auto loading = _api.getVideos(1);
    videos = co_await loading;
  } catch (const std::exception &) {
    // Logged by the request facade.
    error = kLoadFailed;
  }
  if (!self || generation != _firstPageGeneration) co_return;
  if (error.isEmpty()) {
    _videos = std::move(videos);
    // A full page means there may be another. With exactly 40 videos, pages 1 and 2 are full, and
    // the empty page 3 ends the paging in loadMore.
    _hasMore = int(_videos.size()) >= kPageSize;
    _rebuildGrid();
    _scroll->verticalScrollBar()->setValue(0);
  }
  _error = error;
  _loading = false;
  _showState();
}

QCoro::Task<void> VideoListPage::loadMore() {
  if (_loading || _loadingMore || !_hasMore) co_return;
  QPointer<VideoListPage> self(this);
  const int generation = _firstPageGeneration;
  const int next = _page + 1;
  _loadingMore = true;
  _moreRow->show();
  std::vector<VideoInfo> videos;
  bool failed = false;
  try {
    auto loading = _api.getVideos(next);
    videos = co_await loading;
  } catch (const std::exception &) {
    // Ignored: scrolling to the end again asks for the page again.
    failed = true;
  }
  if (!self) co_return;
  // Cleared before the generation check, otherwise an answer dropped there would leave the flag
  // set and block later pages.
  _loadingMore = false;
  _moreRow->hide();
  // A reload of the first page since then owns the list.
  if (failed || generation != _firstPageGeneration) co_return;
  if (videos.empty()) {
    _hasMore = false;
    co_return;
  }
  // Moved on only once the page has brought videos, so after a failure the same number is asked
  // for again.
  _page = next;
  const std::size_t from = _videos.size();
  _videos.insert(_videos.end(), videos.begin(), videos.end());
  _hasMore = int(videos.size()) >= kPageSize;
  _appendTiles(from);
}

void VideoListPage::_onScrolled(int value) {
  QScrollBar *bar = _scroll->verticalScrollBar();
  if (value >= bar->maximum() - kLoadMoreDistance) loadMore();
}

VideoTile *VideoListPage::_tileFor(std::int64_t vid) const {
  for (VideoTile *tile : _tiles)
    if (tile->video().vid == vid) return tile;
  return nullptr;
}

void VideoListPage::_rebuildGrid() {
  for (VideoTile *tile : std::exchange(_tiles, {})) {
    _gridLayout->removeWidget(tile);
    tile->deleteLater();
  }
  // A new list can have as many tiles as the old one; without this _placeTiles would take it for
  // already laid out.
  _placedCount = -1;
  _layout = videoListLayoutFor(width());
  _appendTiles(0);
}

void VideoListPage::_appendTiles(std::size_t from) {
  for (std::size_t i = from; i < _videos.size(); ++i) {
    auto *tile = new VideoTile(_videos[i], _layout.wideRows, _pictures, _grid);
    connect(tile, &VideoTile::playRequested, this, [this](const VideoInfo &v) { playVideo(v); });
    connect(tile, &VideoTile::likeRequested, this, [this](const VideoInfo &v) { likeVideo(v); });
    _tiles << tile;
  }
  _placeTiles();
}

// Sizes the cells from the viewport and lays the tiles out again only when their number or the
// column count differs. With 3 columns in a viewport 1000 wide, 968 remain between the margins and
// 944 after two gaps, so a cell is 314 wide and 418 high. The width never goes below 80. The
// column count divides here and must be at least 1.
void VideoListPage::_placeTiles() {
  const int columns = _layout.columns;
  const int available = _scroll->viewport()->width() - 2 * kSideMargin;
  const int cellWidth = qMax(80, (available - (columns - 1) * kGridSpacing) / columns);
  const int cellHeight = _layout.wideRows ? kWideRowHeight : cellWidth * 4 / 3;
  for (VideoTile *tile : _tiles) tile->setFixedHeight(cellHeight);
  if (_placedColumns == columns && _placedCount == _tiles.size()) return;
  // Take every item out (the widgets stay) and lay them out afresh.
  while (_gridLayout->count() > 0) delete _gridLayout->takeAt(0);
  // Columns dropped by a narrower layout get stretch 0, or they would go on taking a share of the
  // width.
  for (int c = 0; c < 4; ++c) _gridLayout->setColumnStretch(c, c < columns ? 1 : 0);
  for (int i = 0; i < _tiles.size(); ++i) {
    _tiles[i]->show();
    _gridLayout->addWidget(_tiles[i], i / columns, i % columns);
  }
  // Rounds up to the first row below the tiles: 7 tiles in 3 columns fill rows 0 to 2, so the
  // loading row goes to row 3.
  const int lastRow = (int(_tiles.size()) + columns - 1) / columns;
  _gridLayout->addWidget(_moreRow, lastRow, 0, 1, columns);
  _placedColumns = columns;
  _placedCount = _tiles.size();
}

void VideoListPage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const VideoListLayout wanted = videoListLayoutFor(width());
  // A tile gets wideRows in its constructor, so a switch needs new tiles; a mere change of columns
  // only moves the existing ones.
  if (wanted.wideRows != _layout.wideRows && !_videos.empty()) {
    _rebuildGrid();
    return;
  }
  _layout = wanted;
  _placeTiles();
}

// The viewport can change width without the page doing so, for instance when the scroll bar
// appears. The event is only watched and still goes on to the viewport.
bool VideoListPage::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _scroll->viewport() && event->type() == QEvent::Resize) _placeTiles();
  return QWidget::eventFilter(watched, event);
}

// The video is taken by value because the caller's reference may be gone by the time the answer
// comes.
QCoro::Task<void> VideoListPage::likeVideo(VideoInfo video) {
  QPointer<VideoListPage> self(this);
  try {
    auto liking = _api.likeVideo(video.vid);
    const std::int64_t good = co_await liking;
    if (!self) co_return;
    // Both copies get the count: the tile for now, _videos for the tiles a later rebuild makes.
    // Both are looked up by vid, as the list may have been reloaded meanwhile.
    for (auto &v : _videos)
      if (v.vid == video.vid) v.good = good;
    if (VideoTile *tile = _tileFor(video.vid)) tile->setLikeCount(good);
  } catch (const std::exception &) {
    if (!self) co_return;
    showToast(this, QStringLiteral("点赞失败"));
  }
}

QCoro::Task<void> VideoListPage::playVideo(VideoInfo video) {
  const auto &info = _user.state().userInfo();
  if (info && info->daysLeft < 1) {
    showAccountAccessExpiredDialog(this, [] { openUpgradeMessages(); });
    co_return;
  }
  if (!video.videoId || video.videoId->isEmpty()) {
    showToast(this, QStringLiteral("视频信息无效"));
    co_return;
  }
  QPointer<VideoListPage> self(this);
  showToast(this, QStringLiteral("正在获取视频..."));
  std::optional<QString> address;
  try {
    auto asking = _api.getVideoUrl(*video.videoId);
    address = co_await asking;
  } catch (const std::exception &) {
    if (self) showToast(this, QStringLiteral("获取视频失败，请稍后重试"));
    co_return;
  }
  if (!self) co_return;
  if (!address || address->isEmpty()) {
    showToast(this, QStringLiteral("获取视频地址失败"));
    co_return;
  }
  // Only a web address is played: the server must not make the client open
  // a local file or hand an address to another program.
  if (webAddress(*address).isEmpty()) {
    logLine(QStringLiteral("[VideoPlayer] 拒绝非 http(s) 地址: ") +
            redactedAddress(QUrl(*address)));
    showToast(this, QStringLiteral("获取视频地址失败"));
    co_return;
  }
  // An earlier player is closed first, so two videos do not play at once.
  if (_player) _player->close();
  _player = new VideoPlayerPage(*address, video.title, window());
  closeWhenSignedOut(_player, _user);
  _player->open();
}

}  // namespace pq
