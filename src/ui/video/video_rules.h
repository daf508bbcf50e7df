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

// Prepares video playback once at start. Qt's GStreamer back end crashes
// when a player is made without the GStreamer plugins, so this finds out
// whether they are there; videoPlaybackAvailable() then says so.
void initVideoPlayer(bool useCompatibleBackend);
bool videoPlaybackAvailable();

}  // namespace pq
