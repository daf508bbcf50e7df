#include "ui/market/full_screen_image_viewer.h"

#include "data/upload/picture_address.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_network_image.h"
#include "ui/widgets/zoom_keys.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace pq {
namespace {

constexpr int kSwipeDistance = 80;  // a drag this far sideways turns the page
const QColor kWhite(Qt::white);

QToolButton *roundButton(PqIconName icon, const QString &toolTip, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setIcon(pqIcon(icon, kWhite));
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(44, 44);
  button->setToolTip(toolTip);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral(
      "QToolButton { background: rgba(255,255,255,36); border: none; border-radius: 22px; }"
      "QToolButton:hover { background: rgba(255,255,255,70); }"));
  return button;
}

}  // namespace

FullScreenImageViewer::FullScreenImageViewer(const QStringList &addresses, int index,
                                             PictureLoader &pictures, QWidget *window)
    : PqOverlayPage(window),
      _addresses(addresses),
      _scroll(new QScrollArea(this)),
      _picture(new PqNetworkImage(pictures, PqNetworkImage::Fit::contain)),
      _close(roundButton(PqIconName::close, QStringLiteral("关闭"), this)),
      _previous(roundButton(PqIconName::back, QStringLiteral("上一张"), this)),
      _next(roundButton(PqIconName::arrowForward, QStringLiteral("下一张"), this)),
      _counter(new QLabel(this)) {
  setObjectName(QStringLiteral("fullScreenImageViewer"));
  setWindowTitle(QStringLiteral("查看图片"));
  setBackground(Qt::black);
  _picture->setBackground(Qt::black);
  _picture->setFailureText(QStringLiteral("图片加载失败"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setAlignment(Qt::AlignCenter);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: black; }"));
  _scroll->viewport()->setStyleSheet(QStringLiteral("background: black;"));
  _scroll->setWidget(_picture);
  _scroll->viewport()->installEventFilter(this);
  _picture->installEventFilter(this);
  _picture->setCursor(Qt::OpenHandCursor);

  _counter->setObjectName(QStringLiteral("pictureCounter"));
  _counter->setAlignment(Qt::AlignCenter);
  _counter->setStyleSheet(
      QStringLiteral("color: white; background: rgba(0,0,0,150);"
                     " border-radius: 12px; padding: 4px 12px;"
                     " font-size: 15px;"));
  connect(_close, &QToolButton::clicked, this, [this] { close(); });
  connect(_previous, &QToolButton::clicked, this, [this] { previous(); });
  connect(_next, &QToolButton::clicked, this, [this] { next(); });
  _index = -1;
  setIndex(qBound(0, index, qMax(0, count() - 1)));
}

void FullScreenImageViewer::setIndex(int index) {
  if (index < 0 || index >= count() || index == _index) return;
  _index = index;
  _zoom = 1.0;
  const QString &text = _addresses[index];
  // Only web addresses are fetched, as in the timeline.
  const QUrl web = webAddress(text);
  if (web.isEmpty())
    _picture->setRefused(text);
  else
    _picture->setAddress(web.toString());
  _counter->setText(QString::number(index + 1) + QStringLiteral(" / ") + QString::number(count()));
  _counter->setVisible(count() > 1);
  _previous->setVisible(index > 0);
  _next->setVisible(index + 1 < count());
  _layoutPicture();
  _placeControls();
}

void FullScreenImageViewer::setZoom(qreal zoom) {
  zoom = qBound(1.0, zoom, kMaxZoom);
  if (qFuzzyCompare(zoom, _zoom)) return;
  // Keep the middle of what is seen in the middle.
  QScrollBar *h = _scroll->horizontalScrollBar();
  QScrollBar *v = _scroll->verticalScrollBar();
  const QSize view = _scroll->viewport()->size();
  const qreal cx = (h->value() + view.width() / 2.0) / qMax(1, _picture->width());
  const qreal cy = (v->value() + view.height() / 2.0) / qMax(1, _picture->height());
  _zoom = zoom;
  _layoutPicture();
  h->setValue(qRound(cx * _picture->width() - view.width() / 2.0));
  v->setValue(qRound(cy * _picture->height() - view.height() / 2.0));
}

void FullScreenImageViewer::_layoutPicture() {
  const QSize view = _scroll->viewport()->size();
  _picture->setFixedSize(qMax(1, qRound(view.width() * _zoom)),
                         qMax(1, qRound(view.height() * _zoom)));
}

void FullScreenImageViewer::_placeControls() {
  _scroll->setGeometry(rect());
  _close->move(width() - _close->width() - 16, 16);
  _close->raise();
  _previous->move(16, (height() - _previous->height()) / 2);
  _next->move(width() - _next->width() - 16, (height() - _next->height()) / 2);
  _previous->raise();
  _next->raise();
  _counter->ensurePolished();  // its padding comes from the style sheet
  _counter->adjustSize();
  _counter->move((width() - _counter->width()) / 2, height() - _counter->height() - 24);
  _counter->raise();
}

void FullScreenImageViewer::resizeEvent(QResizeEvent *event) {
  PqOverlayPage::resizeEvent(event);
  _placeControls();
  _layoutPicture();
}

void FullScreenImageViewer::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Left:
      previous();
      return;
    case Qt::Key_Right:
      next();
      return;
    default:
      if (const auto zoom = zoomForKey(event->key(), _zoom)) {
        setZoom(*zoom);
        return;
      }
      PqOverlayPage::keyPressEvent(event);
  }
}

bool FullScreenImageViewer::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _scroll->viewport() && event->type() == QEvent::Resize) _layoutPicture();
  if (watched != _picture && watched != _scroll->viewport())
    return PqOverlayPage::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto *wheel = static_cast<QWheelEvent *>(event);
      const int steps = wheel->angleDelta().y() / 120;
      if (steps != 0) setZoom(_zoom * std::pow(1.25, steps));
      return true;
    }
    case QEvent::MouseButtonPress: {
      const auto *mouse = static_cast<QMouseEvent *>(event);
      if (mouse->button() != Qt::LeftButton) break;
      _dragging = true;
      _dragStart = mouse->globalPosition().toPoint();
      _dragScroll = {_scroll->horizontalScrollBar()->value(),
                     _scroll->verticalScrollBar()->value()};
      return true;
    }
    case QEvent::MouseMove: {
      if (!_dragging) break;
      const QPoint moved =
          static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - _dragStart;
      // A zoomed picture pans; a whole one waits to see whether it is a swipe.
      if (_zoom > 1.0) {
        _scroll->horizontalScrollBar()->setValue(_dragScroll.x() - moved.x());
        _scroll->verticalScrollBar()->setValue(_dragScroll.y() - moved.y());
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!_dragging) break;
      _dragging = false;
      const QPoint moved =
          static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - _dragStart;
      if (_zoom <= 1.0 && qAbs(moved.x()) >= kSwipeDistance && qAbs(moved.x()) > qAbs(moved.y()))
        moved.x() < 0 ? next() : previous();
      return true;
    }
    case QEvent::MouseButtonDblClick:
      setZoom(_zoom > 1.0 ? 1.0 : 2.0);
      return true;
    default:
      break;
  }
  return PqOverlayPage::eventFilter(watched, event);
}

}  // namespace pq
