/*
 * Draws one video as a clickable card and reports what the user wants done with it. The
 * constructor builds the children once, as a wide row or as a grid cell, and the arrangement does
 * not change afterwards. The tile keeps its own copy of the video and sends that copy with both
 * signals, so setLikeCount has to update the copy as well as the button text. Playing and liking
 * are left to whoever receives the signals.
 */
#include "ui/video/video_tile.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_elided_text.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_network_image.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kRadius = 12;
constexpr int kCoverRadius = 8;

// The cover darkened towards the bottom with a round play symbol over it.
class CoverShade : public QWidget {
 public:
  // The cover owns this widget, but no layout sizes it: it takes the cover's rectangle here and
  // follows later resizes through the event filter. Being transparent for the mouse, it leaves
  // clicks to what lies below.
  explicit CoverShade(QWidget *cover) : QWidget(cover) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(cover->rect());
    cover->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
      setGeometry(parentWidget()->rect());
    // The cover must still handle its own resize, so nothing is swallowed.
    return false;
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCoverRadius, kCoverRadius);
    p.setClipPath(clip);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0.45, QColor(0, 0, 0, 0));
    shade.setColorAt(1.0, QColor(0, 0, 0, 150));
    p.fillRect(rect(), shade);
    // The radius is 16% of the shorter side, kept within 14 to 28: a 160 by 90 cover gives 14.4,
    // and so an icon 17 pixels wide.
    const qreal r = qBound(14.0, qMin(width(), height()) * 0.16, 28.0);
    const QPointF c = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(255, 255, 255, 220), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    const int icon = qRound(r * 1.2);
    // Half the icon is 0.6 r, so starting 0.55 r left of the centre moves the triangle slightly to
    // the right within the circle.
    p.drawPixmap(QPointF(c.x() - r * 0.55, c.y() - r * 0.6),
                 pqIconPixmap(PqIconName::play, icon, Qt::white, devicePixelRatioF()));
  }
};

QString countText(std::int64_t n) {
  return QString::number(n);
}

}  // namespace

VideoTile::VideoTile(const VideoInfo &video, bool wide, PictureLoader &pictures, QWidget *parent)
    : QWidget(parent),
      _video(video),
      _wide(wide),
      _cover(new PqNetworkImage(pictures, PqNetworkImage::Fit::cover, this)),
      _title(new PqElidedText(video.title, 2, this)),
      _plays(new QLabel(this)),
      _like(new QPushButton(this)) {
  setObjectName(QStringLiteral("videoTile"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(video.title);
  setAccessibleName(video.title);

  _cover->setPlaceholder(PqIconName::video);
  // Has to match the radius the shade clips to, or the two would show different corners.
  _cover->setCornerRadius(kCoverRadius);
  _cover->setAddress(video.cover.value_or(QString()));
  new CoverShade(_cover);

  _title->setObjectName(QStringLiteral("videoTitle"));
  _title->setTextFont(qRound(15 * kFontScale), QFont::Medium);
  _title->setColorRole(&PqColors::textPrimary);
  _title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

  _plays->setObjectName(QStringLiteral("playCount"));
  _plays->setProperty(kTextStyleProperty, "bodySmall");
  _plays->setText(wide ? countText(video.cs) + QStringLiteral("次播放") : countText(video.cs));
  auto *eye = new QLabel(this);
  eye->setPixmap(pqIcon(PqIconName::eye, PqColors::textMuted()).pixmap(16, 16));

  _like->setObjectName(QStringLiteral("likeButton"));
  _like->setIcon(pqIcon(PqIconName::thumbUp, PqColors::textMuted()));
  _like->setIconSize(QSize(16, 16));
  _like->setCursor(Qt::PointingHandCursor);
  _like->setToolTip(QStringLiteral("点赞"));
  _like->setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 4px;"
                     " color: palette(placeholder-text); } QPushButton:hover { color: #2196F3; }"));
  setLikeCount(video.good);
  // Reads _video at the time of the click, so the signal carries the latest count; the click
  // itself does not change the number.
  connect(_like, &QPushButton::clicked, this, [this] { Q_EMIT likeRequested(_video); });

  auto *counts = new QHBoxLayout;
  counts->setSpacing(4);
  counts->addWidget(eye);
  counts->addWidget(_plays);
  counts->addStretch(1);
  counts->addWidget(_like);

  if (wide) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 12, 10);
    row->setSpacing(14);
    _cover->setFixedSize(160, 90);
    row->addWidget(_cover, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(_title);
    texts->addStretch(1);
    texts->addLayout(counts);
    row->addLayout(texts, 1);
  } else {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 10);
    col->setSpacing(8);
    // Together with the stretch of 1 below, this gives the cover the height the texts leave.
    _cover->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    col->addWidget(_cover, 1);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(4, 0, 4, 0);
    texts->setSpacing(6);
    texts->addWidget(_title);
    texts->addLayout(counts);
    col->addLayout(texts);
  }
}

void VideoTile::setLikeCount(std::int64_t good) {
  _video.good = good;
  _like->setText(countText(good));
}

void VideoTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Focus draws the same outline as the mouse, so keyboard users see which tile the keys act on.
  p.setPen(_hovered || hasFocus() ? QPen(PqColors::accent(), 1) : Qt::NoPen);
  p.setBrush(PqColors::bgCard());
  // Half a pixel inwards, so that the one-pixel outline is not cut off at the widget's edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void VideoTile::mouseReleaseEvent(QMouseEvent *event) {
  // A release outside the tile cancels the click. Left clicks on the like button are taken by the
  // button and do not arrive here.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT playRequested(_video);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void VideoTile::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Space) {
    Q_EMIT playRequested(_video);
    return;
  }
  QWidget::keyPressEvent(event);
}

void VideoTile::enterEvent(QEnterEvent *event) {
  _hovered = true;
  update();
  QWidget::enterEvent(event);
}

void VideoTile::leaveEvent(QEvent *event) {
  _hovered = false;
  update();
  QWidget::leaveEvent(event);
}

}  // namespace pq
