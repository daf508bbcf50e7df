#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace pq {

// How the video list is laid out at a window width: a grid of `columns`, or
// the one-column list of wide rows.
struct VideoListLayout {
  int columns = 1;
  bool wideRows = false;
  bool operator==(const VideoListLayout &) const = default;
};
VideoListLayout videoListLayoutFor(int width);

// A play position or length as minutes within the hour and seconds, two
// digits each: 1 h 2 min 5 s -> "02:05".
QString formatVideoTime(qint64 ms);

// The address as the player's error view shows it: without its query, and
// cut to its first 80 characters followed by "..." when longer.
QString videoErrorAddress(const QString &address);

// Whether the player must use its compatibility back end (HarmonyOS
// devices); never on the desktop.
QCoro::Task<bool> shouldUseHarmonyCompatibleVideoBackend();

// Prepares video playback at start. The desktop has one back end and
// nothing to choose, so this loads nothing: loading Qt's media back end
// (GStreamer) took a fifth of a cold start.
void initVideoPlayer(bool useCompatibleBackend);
// Qt's GStreamer back end crashes when a player is made without the
// GStreamer plugins: the first call finds out whether they are there (it
// loads the media back end), and the answer is kept.
bool videoPlaybackAvailable();

}  // namespace pq
