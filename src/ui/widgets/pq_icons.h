#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace pq {

// The application's line icons, drawn with the painter at any size so they
// stay sharp and need no image files.
enum class PqIconKind {
  back,
  close,
  camera,
  heart,
  heartFilled,
  trophy,
  gift,
  megaphone,
  playCircle,
  play,
  pause,
  eye,
  thumbUp,
  video,
  brokenImage,
  person,
  warning,
  errorCircle,
  copy,
  arrowForward,
  chart,
  fullscreen,
  fullscreenExit,
  volume,
  volumeOff,
  refresh,
  account,
};

// Draws `kind` into `box` (a square works best) in `color`.
void paintPqIcon(QPainter &painter, const QRectF &box, PqIconKind kind, const QColor &color);

// The icon as a QIcon. Without a colour it is drawn in the theme's primary
// text colour read at paint time, so it follows a theme change; a disabled
// icon is drawn in the muted colour.
QIcon pqIcon(PqIconKind kind, const QColor &color = {});

}  // namespace pq
