/*
 * Plays a video from a temporary file: _prepare downloads the whole address into it, _startPlayer
 * opens the finished file, and the media status moves the page from preparing to ready and starts
 * playback. Errors on the way end in _fail, from which retry starts over. _phase selects the
 * visible view and decides whether the playback controls respond. _release frees the download,
 * player, audio output and file in that order for retry, closing and the destructor alike, so
 * anything new that belongs to one playback has to be freed there too.
 */
#include "ui/video/video_player_page.h"

#include "data/media/media_download.h"
#include "data/upload/picture_address.h"
#include "ui/video/video_frame_view.h"
#include "ui/video/video_rules.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_spinner.h"
#include "wire/log.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kSeekStepSeconds = 5;
const QColor kWhite(255, 255, 255);
const QColor kDim(255, 255, 255, 170);

QLabel *whiteLabel(const QString &text, int pixelSize, QWidget *parent, bool dim = false) {
  auto *label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                           .arg((dim ? kDim : kWhite).name(QColor::HexArgb))
                           .arg(pixelSize));
  return label;
}

QToolButton *roundButton(PqIconName icon, const QString &tooltip, int size, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setIcon(pqIcon(icon, kWhite));
  button->setIconSize(QSize(size / 2, size / 2));
  button->setFixedSize(size, size);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px;"
                                       " background: rgba(0, 0, 0, 140); }"
                                       "QToolButton:hover { background: rgba(33, 150, 243, 200); }"
                                       "QToolButton:disabled { background: rgba(0, 0, 0, 70); }")
                            .arg(size / 2));
  return button;
}

// The handle reaches 5px beyond the 4px groove on both sides, so it is 14px high like its width,
// and the 7px radius makes it round.
QString sliderStyle() {
  return QStringLiteral(
      "QSlider::groove:horizontal { height: 4px; background: rgba(255, 255, 255, 70);"
      " border-radius: 2px; }"
      "QSlider::sub-page:horizontal { background: #2196F3; border-radius: 2px; }"
      "QSlider::handle:horizontal { background: white; width: 14px; margin: -5px 0;"
      " border-radius: 7px; }");
}

// The controls over the picture: they let clicks on their empty parts
// through to the page, which toggles them.
class ControlsLayer : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Darkens only the lowest 96 pixels, from clear to about two thirds black, so the white labels
  // and icons stay readable on a bright picture. In a layer 400 high the shade runs from 304 to
  // 400.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QLinearGradient shade(0, height() - 96, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 170));
    p.fillRect(QRect(0, height() - 96, width(), 96), shade);
  }
};

}  // namespace

VideoPlayerPage::VideoPlayerPage(const QString &address, const QString &title, QWidget *window)
    : PqOverlayPage(window),
      _address(address),
      _bar(new PqAppBar(title, this)),
      _stage(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("videoPlayerPage"));
  setWindowTitle(title);
  setBackground(Qt::black);
  _bar->setLeading(PqIconName::back, QStringLiteral("返回"), [this] { close(); });
  _bar->setForeground(kWhite);
  _bar->setBackground(Qt::black);

  // Preparing: a spinner and how much of the file has arrived.
  auto *preparing = new QWidget;
  auto *prepLayout = new QVBoxLayout(preparing);
  _spinner = new PqSpinner(40, preparing);
  _spinner->setColor(kWhite);
  _progress = whiteLabel({}, 14, preparing, true);
  prepLayout->addStretch(1);
  prepLayout->addWidget(_spinner, 0, Qt::AlignHCenter);
  prepLayout->addWidget(_progress, 0, Qt::AlignHCenter);
  prepLayout->addStretch(1);

  // Failed: what went wrong, from where, and a retry.
  _errorView = new QWidget;
  auto *errOuter = new QHBoxLayout(_errorView);
  auto *errColumn = new QWidget(_errorView);
  errColumn->setMaximumWidth(560);
  auto *errLayout = new QVBoxLayout(errColumn);
  errLayout->setSpacing(10);
  auto *icon = new QLabel(errColumn);
  icon->setPixmap(pqIcon(PqIconName::error, QColor::fromRgba(0xFFEF4444)).pixmap(56, 56));
  icon->setAlignment(Qt::AlignHCenter);
  auto *heading = whiteLabel(QStringLiteral("视频加载失败"), 18, errColumn);
  heading->setAlignment(Qt::AlignHCenter);
  _errorDetail = whiteLabel({}, 14, errColumn, true);
  _errorDetail->setWordWrap(true);
  _errorDetail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  _errorAddress = whiteLabel({}, 12, errColumn, true);
  _errorAddress->setWordWrap(true);
  _errorAddress->setAlignment(Qt::AlignHCenter);
  _retry = new QPushButton(QStringLiteral("重试"), errColumn);
  _retry->setCursor(Qt::PointingHandCursor);
  _retry->setStyleSheet(
      QStringLiteral("QPushButton { background: #2196F3; color: white;"
                     " border: none; border-radius: 8px; padding: 8px 28px; }"));
  connect(_retry, &QPushButton::clicked, this, &VideoPlayerPage::retry);
  errLayout->addStretch(1);
  errLayout->addWidget(icon);
  errLayout->addWidget(heading);
  errLayout->addWidget(_errorDetail);
  errLayout->addWidget(_errorAddress);
  errLayout->addSpacing(8);
  errLayout->addWidget(_retry, 0, Qt::AlignHCenter);
  errLayout->addStretch(1);
  errOuter->addStretch(1);
  errOuter->addWidget(errColumn, 100);
  errOuter->addStretch(1);

  // Playing: the picture with the controls over it.
  _videoArea = new QWidget;
  _video = new VideoFrameView(_videoArea);
  // A click lands on the controls layer while it is shown and on the picture while it is hidden,
  // so both are filtered for the toggle; _videoArea is filtered for its size.
  _video->installEventFilter(this);
  _controls = new ControlsLayer(_videoArea);
  _controls->installEventFilter(this);
  _videoArea->installEventFilter(this);

  _play = roundButton(PqIconName::play, QStringLiteral("播放"), 68, _controls);
  connect(_play, &QToolButton::clicked, this, &VideoPlayerPage::togglePlaying);
  _position = whiteLabel(formatVideoTime(0), 13, _controls);
  _length = whiteLabel(formatVideoTime(0), 13, _controls);
  _seek = new QSlider(Qt::Horizontal, _controls);
  _seek->setStyleSheet(sliderStyle());
  _seek->setRange(0, 1);
  _seek->setCursor(Qt::PointingHandCursor);
  // While the handle is held, _onPosition leaves the bar and the time label alone; the label
  // follows the handle, and the player is moved once, on release.
  connect(_seek, &QSlider::sliderPressed, this, [this] { _dragging = true; });
  connect(_seek, &QSlider::sliderMoved, this,
          [this](int s) { _position->setText(formatVideoTime(qint64(s) * 1000)); });
  connect(_seek, &QSlider::sliderReleased, this, [this] {
    _dragging = false;
    seekToSecond(_seek->value());
  });
  // A click on the groove jumps there (a page step in Qt's default).
  connect(_seek, &QSlider::actionTriggered, this, [this](int action) {
    // Qt sends this signal before the slider's value is updated. The queued call runs afterwards
    // and reads the new value.
    if (action == QAbstractSlider::SliderPageStepAdd ||
        action == QAbstractSlider::SliderPageStepSub)
      QMetaObject::invokeMethod(
          this, [this] { seekToSecond(_seek->value()); }, Qt::QueuedConnection);
  });
  _mute = new QToolButton(_controls);
  _mute->setIcon(pqIcon(PqIconName::volume, kWhite));
  _mute->setAutoRaise(true);
  _mute->setToolTip(QStringLiteral("静音"));
  _mute->setCursor(Qt::PointingHandCursor);
  _volume = new QSlider(Qt::Horizontal, _controls);
  _volume->setStyleSheet(sliderStyle());
  _volume->setRange(0, 100);
  _volume->setValue(100);
  _volume->setFixedWidth(90);
  _volume->setToolTip(QStringLiteral("音量"));
  // The slider works before there is an audio output; _startPlayer then takes its value over, 35
  // becoming a volume of 0.35.
  connect(_volume, &QSlider::valueChanged, this, [this](int v) {
    if (_audio) _audio->setVolume(v / 100.0);
    _mute->setIcon(pqIcon(v == 0 ? PqIconName::volumeOff : PqIconName::volume, kWhite));
  });
  connect(_mute, &QToolButton::clicked, this, [this] {
    if (!_audio) return;
    _audio->setMuted(!_audio->isMuted());
    _mute->setIcon(pqIcon(_audio->isMuted() ? PqIconName::volumeOff : PqIconName::volume, kWhite));
    _mute->setToolTip(_audio->isMuted() ? QStringLiteral("取消静音") : QStringLiteral("静音"));
  });
  _fullScreen = new QToolButton(_controls);
  _fullScreen->setIcon(pqIcon(PqIconName::fullscreen, kWhite));
  _fullScreen->setAutoRaise(true);
  _fullScreen->setToolTip(QStringLiteral("全屏"));
  _fullScreen->setCursor(Qt::PointingHandCursor);
  connect(_fullScreen, &QToolButton::clicked, this, &VideoPlayerPage::toggleFullScreen);

  // The order gives the indexes used in _setPhase: 0 preparing, 1 failed, 2 playing.
  _stage->addWidget(preparing);
  _stage->addWidget(_errorView);
  _stage->addWidget(_videoArea);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_bar);
  layout->addWidget(_stage, 1);

  // Comes last because it writes to the widgets made above and can reach _fail before the
  // constructor returns.
  _prepare();
}

VideoPlayerPage::~VideoPlayerPage() {
  _release();
}

// Tells whether the layer would show if the video area did; isVisible would be false while another
// view of the stack is up.
bool VideoPlayerPage::controlsShown() const {
  return _controls->isVisibleTo(_videoArea);
}

void VideoPlayerPage::_setPhase(Phase phase) {
  _phase = phase;
  _stage->setCurrentIndex(phase == Phase::preparing ? 0 : phase == Phase::failed ? 1 : 2);
  _refreshControls();
}

void VideoPlayerPage::_prepare() {
  _errorText.clear();
  _progress->setText(QStringLiteral("正在加载…"));
  // Has to come before the checks below: _fail does nothing while the phase is still failed, so a
  // second failure after a retry would leave the page without its message.
  _setPhase(Phase::preparing);
  _controls->show();
  // The address's query may carry credentials: the log gets it without.
  logLine(QStringLiteral("[VideoPlayer] videoUrl = ") + redactedAddress(QUrl(_address)));
  if (!videoPlaybackAvailable()) {
    _fail(QStringLiteral("视频播放组件不可用，请安装 GStreamer 插件"));
    return;
  }
  // The suffix comes from the path without the query, so clip.webm?x=1 gives webm; a path without
  // a suffix gives mp4.
  const QString suffix = QFileInfo(webAddress(_address).path()).suffix();
  _file = std::make_unique<QTemporaryFile>(
      QDir::temp().filePath(QStringLiteral("pelloq-video-XXXXXX.") +
                            (suffix.isEmpty() ? QStringLiteral("mp4") : suffix)));
  if (!_file->open()) {
    _fail(QStringLiteral("无法创建临时文件: ") + _file->errorString());
    return;
  }
  // The download writes into the file through a plain pointer, so the file must outlive it.
  _download = MediaDownload::start(_address, _file.get(), this);
  connect(_download, &MediaDownload::progress, this, [this](qint64 got, qint64 total) {
    // A total of 0 or less counts as unknown, and kilobytes are shown instead: 300 of 1200 bytes
    // gives 25%, while 5000 bytes of an unknown total give 4 KB.
    _progress->setText(total > 0 ? QStringLiteral("正在加载 %1%").arg(got * 100 / total)
                                 : QStringLiteral("正在加载 %1 KB").arg(got / 1024));
  });
  connect(_download, &MediaDownload::finished, this, [this](const QString &error) {
    // This runs inside a signal of the download, so the object cannot be deleted on the spot.
    _download->deleteLater();
    if (!error.isEmpty()) {
      _fail(error);
      return;
    }
    _startPlayer();
  });
}

void VideoPlayerPage::_startPlayer() {
  // The player opens the file by name, so bytes still in this object's write buffer have to reach
  // the disk first.
  _file->flush();
  _player = new QMediaPlayer(this);
  _audio = new QAudioOutput(this);
  _audio->setVolume(_volume->value() / 100.0);
  _player->setAudioOutput(_audio);
  _player->setVideoSink(_video->videoSink());
  _player->setLoops(1);
  connect(_player, &QMediaPlayer::durationChanged, this, &VideoPlayerPage::_onDuration);
  connect(_player, &QMediaPlayer::positionChanged, this, &VideoPlayerPage::_onPosition);
  connect(_player, &QMediaPlayer::playbackStateChanged, this, [this] { _refreshControls(); });
  connect(_player, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString &text) {
            _fail(text.isEmpty() ? QStringLiteral("无法播放该视频") : text);
          });
  connect(_player, &QMediaPlayer::mediaStatusChanged, this,
          [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::InvalidMedia) {
              _fail(QStringLiteral("视频格式无法识别"));
              return;
            }
            // The phase check lets playback start by itself only once; a later LoadedMedia status
            // does not start a paused or stopped video.
            if (status == QMediaPlayer::LoadedMedia && _phase == Phase::preparing) {
              _setPhase(Phase::ready);
              _player->play();
            }
            _refreshControls();
          });
  _player->setSource(QUrl::fromLocalFile(_file->fileName()));
}

// One fault can be reported twice, as an error and as InvalidMedia; the first message stays and
// later ones are ignored until _prepare changes the phase.
void VideoPlayerPage::_fail(const QString &error) {
  if (_phase == Phase::failed) return;
  _errorText = error;
  logLine(QStringLiteral("[VideoPlayer] 初始化失败: ") + error);
  logLine(QStringLiteral("[VideoPlayer] URL: ") + redactedAddress(QUrl(_address)));
  _errorDetail->setText(QStringLiteral("错误: ") + error);
  // At most three lines of the error.
  _errorDetail->setMaximumHeight(_errorDetail->fontMetrics().lineSpacing() * 3 + 2);
  _errorAddress->setText(QStringLiteral("URL: ") + videoErrorAddress(_address));
  // Only stopped, not deleted, because the call may come from one of the player's own signals.
  // _release deletes it on retry or closing.
  if (_player) _player->stop();
  _setPhase(Phase::failed);
}

// May be called repeatedly: closing runs it and the destructor runs it again, finding nothing
// left. The download goes before the file it writes, and the player before the audio output and
// the file it uses. Dropping the QTemporaryFile also removes it from the disk.
void VideoPlayerPage::_release() {
  if (_download) delete _download.data();
  if (_player) {
    _player->stop();
    _player->setVideoOutput(static_cast<QObject *>(nullptr));
    delete _player;
    _player = nullptr;
    _video->clear();
  }
  delete _audio;
  _audio = nullptr;
  _file.reset();
}

void VideoPlayerPage::retry() {
  _release();
  // The old player is gone by now, so none of its signals can fill the bar again.
  _seek->setRange(0, 1);
  _seek->setValue(0);
  _position->setText(formatVideoTime(0));
  _length->setText(formatVideoTime(0));
  _prepare();
}

void VideoPlayerPage::_onDuration(qint64 ms) {
  // A video of unknown length gets a bar of one second.
  _seek->setRange(0, qMax<qint64>(1, ms / 1000));
  _length->setText(formatVideoTime(ms));
}

void VideoPlayerPage::_onPosition(qint64 ms) {
  if (_dragging) return;
  // Moving the bar from here does not seek, since seeking hangs on sliderReleased and
  // actionTriggered. If it hung on valueChanged, position reports would throw the player back to
  // the whole second.
  _seek->setValue(int(ms / 1000));
  _position->setText(formatVideoTime(ms));
}

void VideoPlayerPage::_refreshControls() {
  const bool ready = _phase == Phase::ready && _player;
  const bool playing = ready && _player->playbackState() == QMediaPlayer::PlayingState;
  _play->setEnabled(ready);
  _seek->setEnabled(ready);
  _play->setIcon(pqIcon(playing ? PqIconName::pause : PqIconName::play, kWhite));
  _play->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

void VideoPlayerPage::togglePlaying() {
  // The space key gets here without passing the disabled button, so the state is checked again.
  if (_phase != Phase::ready || !_player) return;
  if (_player->playbackState() == QMediaPlayer::PlayingState) {
    _player->pause();
  } else {
    // At the end, playing again starts over.
    if (_player->mediaStatus() == QMediaPlayer::EndOfMedia) _player->setPosition(0);
    _player->play();
  }
}

void VideoPlayerPage::seekToSecond(int second) {
  if (_phase != Phase::ready || !_player) return;
  // Negative seconds become 0: 5 back from second 3 asks for -2 and lands at the start. The value
  // is widened before the multiplication, so a long position cannot overflow an int.
  _player->setPosition(qint64(qMax(0, second)) * 1000);
}

void VideoPlayerPage::toggleControls() {
  _controls->setVisible(!_controls->isVisible());
}

// _madeFullScreen records that this page enlarged the window. Escape and closing undo full screen
// only then, so a window that was full screen beforehand stays so.
void VideoPlayerPage::toggleFullScreen() {
  QWidget *top = window();
  if (top->isFullScreen()) {
    top->showNormal();
    _madeFullScreen = false;
  } else {
    top->showFullScreen();
    _madeFullScreen = true;
  }
  _fullScreen->setIcon(
      pqIcon(top->isFullScreen() ? PqIconName::fullscreenExit : PqIconName::fullscreen, kWhite));
  _fullScreen->setToolTip(top->isFullScreen() ? QStringLiteral("退出全屏")
                                              : QStringLiteral("全屏"));
}

void VideoPlayerPage::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Space:
      togglePlaying();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // A position of 12.7 s counts as 12, so the keys go to 7 or 17. Without a player the key is
      // still used up.
      if (_player)
        seekToSecond(int(_player->position() / 1000) +
                     (event->key() == Qt::Key_Left ? -kSeekStepSeconds : kSeekStepSeconds));
      return;
    case Qt::Key_F:
      toggleFullScreen();
      return;
    case Qt::Key_Escape:
      // Full screen is left first, as video players do.
      if (_madeFullScreen && window()->isFullScreen()) {
        toggleFullScreen();
        return;
      }
      break;
    default:
      break;
  }
  PqOverlayPage::keyPressEvent(event);
}

void VideoPlayerPage::closeEvent(QCloseEvent *event) {
  if (_madeFullScreen && window()->isFullScreen()) window()->showNormal();
  // Released here and not left to the destructor, so the sound ends and the file goes as soon as
  // the page closes.
  _release();
  PqOverlayPage::closeEvent(event);
}

bool VideoPlayerPage::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _videoArea && event->type() == QEvent::Resize) {
    const QRect area = _videoArea->rect();
    _video->setGeometry(area);
    _controls->setGeometry(area);
    _play->move(area.center() - QPoint(_play->width() / 2, _play->height() / 2));
    // The bar is laid out from the right edge inwards. At 800 by 450 it starts at y 406: the full
    // screen button takes x 752 to 784, the 90 wide volume slider starts at 654, the mute button
    // at 618, and the length label ends at 606. The seek bar gets what is left between the two
    // time labels, but at least 40.
    const int barY = area.height() - 44;
    const int right = area.width() - 16;
    _fullScreen->setGeometry(right - 32, barY, 32, 32);
    _volume->move(right - 32 - 8 - _volume->width(), barY + 8);
    _mute->setGeometry(_volume->x() - 36, barY, 32, 32);
    _length->adjustSize();
    _length->move(_mute->x() - 12 - _length->width(), barY + 7);
    _position->adjustSize();
    _position->move(16, barY + 7);
    const int seekLeft = _position->x() + _position->width() + 12;
    _seek->setGeometry(seekLeft, barY + 6, qMax(40, _length->x() - 12 - seekLeft), 20);
  }
  // Enabled buttons and sliders consume their own clicks, so those do not toggle the layer.
  // Returning true ends the event at this widget.
  if ((watched == _video || watched == _controls) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    toggleControls();
    return true;
  }
  return PqOverlayPage::eventFilter(watched, event);
}

}  // namespace pq
