/*
 * Holds the small decisions of the video screens that need no widget: the grid for a width, the
 * text for times and addresses, and whether playback can work at all.
 */
#include "ui/video/video_rules.h"

#include "data/upload/picture_address.h"
#include "wire/log.h"

#include <QMediaFormat>

#include <optional>

namespace pq {
namespace {
// Empty until first asked; a false answer is kept too, so the log line appears once.
std::optional<bool> gPlaybackAvailable;
}

VideoListLayout videoListLayoutFor(int width) {
  // 899 gives two columns, 900 and 1200 give three, 1201 gives four; 600 still gives wide rows.
  if (width >= 900) return {width > 1200 ? 4 : 3, false};
  if (width > 600) return {2, false};
  return {1, true};
}

QString formatVideoTime(qint64 ms) {
  // Negative input counts as zero and part seconds are dropped: 59999 gives "00:59".
  const qint64 seconds = qMax<qint64>(0, ms) / 1000;
  return QStringLiteral("%1:%2")
      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString videoErrorAddress(const QString &address) {
  const QString shown = redactedAddress(QUrl(address.trimmed()));
  return shown.size() > 80 ? shown.left(80) + QStringLiteral("...") : shown;
}

QCoro::Task<bool> shouldUseHarmonyCompatibleVideoBackend() {
  co_return false;
}

void initVideoPlayer(bool useCompatibleBackend) {
  Q_UNUSED(useCompatibleBackend);  // the desktop has one back end
}

bool videoPlaybackAvailable() {
  if (!gPlaybackAvailable) {
    // Asking for the formats is safe without the plugins, unlike a player.
    gPlaybackAvailable = !QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty();
    if (!*gPlaybackAvailable)
      logLine(
          QStringLiteral("[VideoPlayer] 没有可用的视频解码组件（GStreamer 插件），视频无法播放"));
  }
  return *gPlaybackAvailable;
}

}  // namespace pq
