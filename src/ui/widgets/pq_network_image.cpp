/*
 * Loads a picture asynchronously and paints it, or a spinner, a placeholder or a broken picture in
 * its place. Setting an address moves the widget to loading and starts a coroutine, which later
 * stores the image or the error text and sets the final state. A generation counter ties a load to
 * the address that began it, so a late result is dropped. Painting works from the stored state and
 * never starts a load.
 */
#include "ui/widgets/pq_network_image.h"

#include "data/socket/user_facing_error.h"
#include "data/upload/picture_loader.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_spinner.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace pq {

PqNetworkImage::PqNetworkImage(PictureLoader &pictures, Fit fit, QWidget *parent)
    : QWidget(parent), _pictures(pictures), _fit(fit), _spinner(new PqSpinner(20, this)) {
  _spinner->hide();
}

void PqNetworkImage::setAddress(const QString &address) {
  _address = address;
  _image = QImage();
  // Painting compares only sizes, so a leftover copy of the same size would show the previous
  // picture.
  _scaled = QPixmap();
  _failure.clear();
  // Raised before the empty check, so clearing the address also drops a load still running.
  const int generation = ++_generation;
  if (address.trimmed().isEmpty()) {
    _setState(State::empty);
    return;
  }
  _setState(State::loading);
  _load(address, generation);
}

void PqNetworkImage::setRefused(const QString &address) {
  _address = address;
  _image = QImage();
  _scaled = QPixmap();
  _failure = QStringLiteral("图片加载失败");
  ++_generation;
  _setState(State::failed);
}

// Takes the address by value, since a reference could dangle once the coroutine is suspended. A
// std::exception becomes the failure text.
QCoro::Task<void> PqNetworkImage::_load(QString address, int generation) {
  QPointer<PqNetworkImage> self(this);
  QString failure;
  QImage image;
  try {
    auto loading = _pictures.load(_pictures.addressOf(address));
    image = co_await loading;
  } catch (const std::exception &e) {
    failure = errorText(e);
  }
  // A newer address replaced this one meanwhile, or the widget is gone.
  if (!self || generation != _generation) co_return;
  _image = image;
  _failure = failure;
  _setState(failure.isEmpty() ? State::loaded : State::failed);
}

void PqNetworkImage::_setState(State state) {
  _spinner->setVisible(state == State::loading);
  if (state == State::loading) _spinner->move((width() - 20) / 2, (height() - 20) / 2);
  const bool changed = state != _state;
  _state = state;
  update();
  // Going from one address to another while still loading emits nothing, as the state stays the
  // same.
  if (changed) Q_EMIT stateChanged(state);
}

void PqNetworkImage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

void PqNetworkImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = rect();
  if (_radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(box, _radius, _radius);
    p.setClipPath(clip);
  }
  p.fillRect(box, _background.isValid() ? _background : PqColors::bgSoft());

  if (_state == State::loaded) {
    const QSizeF size = _image.size();
    // A 400 x 200 picture in a 100 x 100 box is drawn 200 x 100 from x = -50 with cover, and 100 x
    // 50 from y = 25 with contain.
    QSizeF drawn = size.scaled(
        box.size(), _fit == Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    // Scaled once per size: lists repaint their pictures often.
    const qreal dpr = devicePixelRatioF();
    // In device pixels: 200 x 100 at a ratio of 2 needs a 400 x 200 copy.
    const QSize pixels = (drawn * dpr).toSize();
    if (_scaled.size() != pixels && !pixels.isEmpty()) {
      _scaled = QPixmap::fromImage(
          _image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      _scaled.setDevicePixelRatio(dpr);
    }
    p.drawPixmap(target.topLeft(), _scaled);
    return;
  }
  if (_state == State::loading) return;

  // A placeholder or a broken picture, with the failure text under it.
  const qreal side = qBound(16.0, qMin(box.width(), box.height()) * 0.35, 48.0);
  const bool failed = _state == State::failed;
  const QString text = failed ? _failureText : QString();
  const qreal textHeight = text.isEmpty() ? 0 : fontMetrics().height() + 8;
  const QRectF icon(box.center().x() - side / 2, box.center().y() - (side + textHeight) / 2, side,
                    side);
  p.drawPixmap(icon.topLeft(),
               pqIconPixmap(failed ? PqIconName::brokenPicture : _placeholder, qRound(side),
                            PqColors::textMuted(), devicePixelRatioF()));
  if (!text.isEmpty()) {
    p.setPen(PqColors::textSecondary());
    p.drawText(QRectF(box.left(), icon.bottom() + 8, box.width(), fontMetrics().height()),
               Qt::AlignHCenter, text);
  }
}

}  // namespace pq
