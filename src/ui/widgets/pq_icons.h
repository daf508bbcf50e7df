#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace pq {

// The application's line icons, drawn from small vector shapes in any colour,
// so they stay sharp at every size and follow the theme.
enum class PqIconName {
  back,
  refresh,
  analysis,
  bolt,
  error,
  badge,
  chat,
  supportAgent,
  person,
  picture,
  brokenPicture,
  send,
  close,
  bell,         // notifications, solid
  sweep,        // a broom: clear the selected items
  checkCircle,  // a filled circle with a white tick
  circle,       // an empty ring
  camera,
  heart,  // outlined
  heartFilled,
  trophy,
  gift,
  megaphone,
  play,
  pause,
  eye,
  thumbUp,
  video,
  warning,
  copy,
  arrowForward,
  chart,
  fullscreen,
  fullscreenExit,
  volume,
  volumeOff,
  darkMode,   // a crescent moon
  lightMode,  // a sun
  more,       // three dots stacked: a menu
  star,       // outlined
  list,
  calendar,
  megaphoneFilled,  // solid
  pin,              // outlined
  pinFilled,        // solid
  chevronRight,
  add,
  search,
  trash,
  dragHandle,  // six grip dots
  flame,
  lineChart,
  candlestick,
  help,
  tune,     // sliders: settings of notifications
  account,  // a person in a circle
  logout,
  // The chart help's section and card icons.
  rocket,
  home,
  touch,  // a finger tapping
  mouse,
  label,  // a tag
  school,
  calculate,
  statistics,  // bars under a magnifier
  barChart,
  keyboard,
  desktop,
  apps,      // a grid of nine dots
  insights,  // a rising line with sparkles
  info,
};

QPixmap pqIconPixmap(PqIconName name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
QIcon pqIcon(PqIconName name, const QColor &color);

}  // namespace pq

#include <QWidget>

#include <functional>

namespace pq {

// One icon drawn at paint time in the colour `color` gives then, so it
// follows a theme change on its next repaint.
class PqIconView : public QWidget {
  Q_OBJECT
 public:
  PqIconView(PqIconName name, int size, std::function<QColor()> color, QWidget *parent = nullptr);

  PqIconName iconName() const { return _name; }
  void setIconName(PqIconName name);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  PqIconName _name;
  std::function<QColor()> _color;
};

}  // namespace pq
