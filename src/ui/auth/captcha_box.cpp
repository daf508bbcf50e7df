/*
 * Draws a fixed-size clickable box that holds either a decoded captcha picture or placeholder
 * text. Setting or clearing the picture swaps the stored pixmap and schedules a repaint, and
 * paintEvent chooses what to draw by whether that pixmap is null.
 */
#include "ui/auth/captcha_box.h"

#include "ui/theme/pq_palette.h"

#include <QPainter>
#include <QPainterPath>

namespace pq {

CaptchaBox::CaptchaBox(QWidget *parent) : QAbstractButton(parent) {
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("点击刷新验证码"));
  setText(placeholder);
}

bool CaptchaBox::setImageBase64(const QString &base64) {
  QString data = base64.trimmed();
  // Keeps what follows the first comma, so "data:image/png;base64,AAAA" becomes "AAAA". Without a
  // comma indexOf gives -1 and mid(0) leaves the text whole.
  if (data.startsWith(QLatin1String("data:"))) data = data.mid(data.indexOf(QLatin1Char(',')) + 1);
  QPixmap image;
  const QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
  const bool ok = !bytes.isEmpty() && image.loadFromData(bytes);
  // A failed decode also drops the previous picture, so an outdated captcha does not stay on show.
  _image = ok ? image : QPixmap();
  update();
  return ok;
}

void CaptchaBox::clearImage() {
  _image = QPixmap();
  update();
}

void CaptchaBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath clip;
  clip.addRoundedRect(r, 8, 8);
  p.fillPath(clip, PqColors::bgInput());
  if (!_image.isNull()) {
    p.setClipPath(clip);
    p.drawPixmap(r.toRect(), _image);
    p.setClipping(false);
  } else {
    p.setPen(PqColors::textMuted());
    p.drawText(r, Qt::AlignCenter, placeholder);
  }
  if (hasFocus()) {
    p.setPen(QPen(PqColors::accent(), 2));
    p.drawPath(clip);
  }
}

}  // namespace pq
