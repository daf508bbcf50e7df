#pragma once

#include <QDialog>
#include <QImage>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;

namespace pq {

class PictureLoader;

// One picture on a dark background at its own size, zoomable with the wheel
// and the + - 0 keys; "图片加载失败" when it cannot be shown.
class PicturePreviewDialog : public QDialog {
  Q_OBJECT
 public:
  PicturePreviewDialog(const QString &path, PictureLoader &loader, QWidget *parent = nullptr);

  qreal zoom() const { return _zoom; }
  void setZoom(qreal zoom);
  bool hasPicture() const { return !_image.isNull(); }
  QLabel *messageLabel() const { return _message; }

  static constexpr qreal kMinZoom = 0.1;
  static constexpr qreal kMaxZoom = 8.0;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  QCoro::Task<void> _load(PictureLoader &loader, QString path);

  QImage _image;
  qreal _zoom = 1.0;
  QScrollArea *_scroll;
  QLabel *_picture;
  QLabel *_message;
  QLabel *_zoomLabel;
};

}  // namespace pq
