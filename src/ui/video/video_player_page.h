#pragma once

#include "ui/widgets/pq_overlay_page.h"

#include <QMediaPlayer>
#include <QPointer>

#include <memory>

class QAudioOutput;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTemporaryFile;
class QToolButton;

namespace pq {

class MediaDownload;
class PqAppBar;
class PqSpinner;
class VideoFrameView;

// The player screen over the whole window: black, the title in its bar, the
// picture at its own aspect ratio, and controls that a click on the picture
// hides or shows: play and pause in the middle, a seek bar with the position
// and the length, the volume and full screen. The video is fetched with the
// client's own network stack (its TLS trust, and no signed address handed
// to another component) into a temporary file, then played from there.
// Closing it releases the player and the file.
class VideoPlayerPage : public PqOverlayPage {
  Q_OBJECT
 public:
  enum class Phase { preparing, ready, failed };

  VideoPlayerPage(const QString &address, const QString &title, QWidget *window);
  ~VideoPlayerPage() override;

  Phase phase() const { return _phase; }
  QString errorText() const { return _errorText; }
  // The player, once one is made (after the file has arrived).
  QMediaPlayer *player() const { return _player; }
  QAudioOutput *audioOutput() const { return _audio; }
  bool controlsShown() const;
  QToolButton *playButton() const { return _play; }
  QSlider *seekBar() const { return _seek; }
  QLabel *positionLabel() const { return _position; }
  QLabel *lengthLabel() const { return _length; }
  QSlider *volumeSlider() const { return _volume; }
  QToolButton *fullScreenButton() const { return _fullScreen; }
  QLabel *errorLabel() const { return _errorDetail; }
  QLabel *errorAddressLabel() const { return _errorAddress; }
  QPushButton *retryButton() const { return _retry; }
  VideoFrameView *videoWidget() const { return _video; }

  void togglePlaying();
  void toggleControls();
  void toggleFullScreen();
  // Seeks to the whole second; only once ready.
  void seekToSecond(int second);
  // Releases the player and prepares a new one.
  void retry();

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _prepare();
  void _startPlayer();
  void _release();
  void _fail(const QString &error);
  void _setPhase(Phase phase);
  void _refreshControls();
  void _onDuration(qint64 ms);
  void _onPosition(qint64 ms);

  QString _address;
  Phase _phase = Phase::preparing;
  QString _errorText;
  bool _madeFullScreen = false;
  bool _dragging = false;

  PqAppBar *_bar;
  QStackedWidget *_stage;
  PqSpinner *_spinner;
  QLabel *_progress;
  QWidget *_errorView;
  QLabel *_errorDetail;
  QLabel *_errorAddress;
  QPushButton *_retry;
  QWidget *_videoArea;
  VideoFrameView *_video;
  QWidget *_controls;
  QToolButton *_play;
  QSlider *_seek;
  QLabel *_position;
  QLabel *_length;
  QToolButton *_mute;
  QSlider *_volume;
  QToolButton *_fullScreen;

  std::unique_ptr<QTemporaryFile> _file;
  QPointer<MediaDownload> _download;
  QMediaPlayer *_player = nullptr;
  QAudioOutput *_audio = nullptr;
};

}  // namespace pq
