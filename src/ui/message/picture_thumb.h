#pragma once

#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace pq {

class PictureLoader;

// One picture path as a square thumbnail, cropped to fill; a muted picture
// while it loads and a broken picture when it cannot be shown. Clicking it
// emits clicked().
class PictureThumb : public QWidget {
  Q_OBJECT
 public:
  enum class Status { loading, shown, failed };

  PictureThumb(const QString &path, int size, PictureLoader &loader, QWidget *parent = nullptr);

  const QString &path() const { return _path; }
  Status status() const { return _status; }

 Q_SIGNALS:
  void clicked(const QString &path);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  QCoro::Task<void> _load(PictureLoader &loader);

  QString _path;
  QImage _image;
  Status _status = Status::loading;
};

}  // namespace pq
