#pragma once

#include "ui/widgets/pq_icons.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace pq {

class PictureLoader;
class PqSpinner;

// A picture from the network: a small spinner while it loads, a broken
// picture when it fails (with a text when given), and a placeholder icon
// when there is no address. `cover` crops it to fill the widget; `contain`
// fits it whole, centred.
class PqNetworkImage : public QWidget {
  Q_OBJECT
 public:
  enum class Fit { cover, contain };
  enum class State { empty, loading, loaded, failed };

  PqNetworkImage(PictureLoader &pictures, Fit fit, QWidget *parent = nullptr);

  // Starts loading the picture at `path` (an address, or a path on the
  // picture store); an empty one shows the placeholder.
  void setAddress(const QString &address);
  // The broken picture at once, nothing loaded: for an address the screen
  // refuses to fetch.
  void setRefused(const QString &address);
  QString address() const { return _address; }
  State state() const { return _state; }
  const QImage &image() const { return _image; }
  QString failure() const { return _failure; }

  void setPlaceholder(PqIconName icon) { _placeholder = icon; }
  // Shown under the broken picture when loading fails.
  void setFailureText(const QString &text) { _failureText = text; }
  void setCornerRadius(qreal radius) { _radius = radius; }
  void setBackground(const QColor &color) { _background = color; }

 Q_SIGNALS:
  void stateChanged(pq::PqNetworkImage::State state);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  QCoro::Task<void> _load(QString address, int generation);
  void _setState(State state);

  PictureLoader &_pictures;
  Fit _fit;
  QString _address;
  State _state = State::empty;
  QImage _image;
  QPixmap _scaled;
  QString _failure;
  QString _failureText;
  PqIconName _placeholder = PqIconName::brokenPicture;
  qreal _radius = 0;
  QColor _background;
  PqSpinner *_spinner;
  int _generation = 0;
};

}  // namespace pq
