#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace pq {

// The 120 x 48 box of the sign-in screen: the captcha picture, or "点击获取"
// while there is none. Clicking it asks for a new one.
class CaptchaBox : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 48;
  static inline const QString placeholder = QStringLiteral("点击获取");

  explicit CaptchaBox(QWidget *parent = nullptr);

  // Shows the picture given as base64 (a "data:" prefix is allowed); false,
  // and the placeholder, when it cannot be decoded.
  bool setImageBase64(const QString &base64);
  void clearImage();
  bool hasImage() const { return !_image.isNull(); }

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QPixmap _image;
};

}  // namespace pq
