#pragma once

#include "ui/widgets/pq_overlay_page.h"

#include <QStringList>

class QLabel;
class QScrollArea;
class QToolButton;

namespace pq {

class PictureLoader;
class PqNetworkImage;

// A broadcast's pictures over the whole window on black, one at a time:
// each fits the window and zooms up to four times (wheel, + - 0), the arrow
// keys, the side buttons or a sideways drag page through them, and a
// counter "i / n" shows where one is when there is more than one picture.
class FullScreenImageViewer : public PqOverlayPage {
  Q_OBJECT
 public:
  static constexpr qreal kMaxZoom = 4.0;

  FullScreenImageViewer(const QStringList &addresses, int index, PictureLoader &pictures,
                        QWidget *window);

  int index() const { return _index; }
  int count() const { return int(_addresses.size()); }
  qreal zoom() const { return _zoom; }
  void setIndex(int index);
  void setZoom(qreal zoom);
  void next() { setIndex(_index + 1); }
  void previous() { setIndex(_index - 1); }

  PqNetworkImage *picture() const { return _picture; }
  QLabel *counterLabel() const { return _counter; }
  QToolButton *closeButton() const { return _close; }

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _layoutPicture();
  void _placeControls();

  QStringList _addresses;
  int _index = 0;
  qreal _zoom = 1.0;
  QScrollArea *_scroll;
  PqNetworkImage *_picture;
  QToolButton *_close;
  QToolButton *_previous;
  QToolButton *_next;
  QLabel *_counter;
  QPoint _dragStart;
  QPoint _dragScroll;
  bool _dragging = false;
};

}  // namespace pq
