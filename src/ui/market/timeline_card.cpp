/*
 * Draws one market broadcast as a timeline marker beside a framed panel, and handles its like and
 * its picture clicks. The constructor builds the time label, message label and picture strip only
 * when the item has content for them, so their pointers stay null otherwise. _liked and _sending
 * hold the state of the like; like() changes them around the request and calls _refreshLike()
 * after each change to bring the button and spinner in line. Strip resizes and picture clicks
 * arrive through eventFilter(), which passes the index of the clicked picture to the callback
 * given to the constructor.
 */
#include "ui/market/timeline_card.h"

#include "data/api/api_service.h"
#include "data/upload/picture_address.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_framed_panel.h"
#include "ui/widgets/pq_icons.h"
#include "ui/widgets/pq_network_image.h"
#include "ui/widgets/pq_spinner.h"
#include "ui/widgets/pq_toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kMarkerWidth = 28;
constexpr int kDotSize = 12;
constexpr int kDotTop = 16;  // level with the time line of the panel

// The dot of the timeline, with the connector down to the next card.
class TimelineMarker : public QWidget {
 public:
  TimelineMarker(bool isLast, QWidget *parent) : QWidget(parent), _isLast(isLast) {
    setObjectName(QStringLiteral("timelineMarker"));
    setFixedWidth(kMarkerWidth);
  }
  bool hasConnector() const { return !_isLast; }
  void setConnectedAbove(bool connected) {
    _above = connected;
    update();
  }

 protected:
  // Painted from fixed offsets: the dot fills y 16 to 28, the upper line runs from 0 to 16 and the
  // lower one from 28 to the bottom edge, so the translucent lines meet the dot without crossing
  // it. The halo reaches 3 pixels beyond the dot and is painted first, so that the solid dot lies
  // on top.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cx = width() / 2.0;
    QColor line = PqColors::accent();
    line.setAlpha(90);
    // The line from the card above reaches this dot.
    if (_above) p.fillRect(QRectF(cx - 1, 0, 2, kDotTop), line);
    if (!_isLast)
      p.fillRect(QRectF(cx - 1, kDotTop + kDotSize, 2, height() - kDotTop - kDotSize), line);
    QColor halo = PqColors::accent();
    halo.setAlpha(60);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(QPointF(cx, kDotTop + kDotSize / 2.0), kDotSize / 2.0 + 3, kDotSize / 2.0 + 3);
    p.setBrush(PqColors::accent());
    p.drawEllipse(QPointF(cx, kDotTop + kDotSize / 2.0), kDotSize / 2.0, kDotSize / 2.0);
  }

 private:
  bool _isLast;
  bool _above = false;
};

}  // namespace

// Takes the user's earlier like out of the server's count before adding the current one. With good
// = 10, a new like shows 10 + 1 - 0 = 11, while a broadcast already liked on arrival stays at 10 +
// 1 - 1 = 10.
std::int64_t broadcastLikeCount(const MarketBroadcastItem &item, bool liked) {
  return item.good + (liked ? 1 : 0) - (item.hasLiked ? 1 : 0);
}

TimelineCard::TimelineCard(const MarketBroadcastItem &item, bool isLast, ApiService &api,
                           PictureLoader &pictures, PictureTapped onPicture, QWidget *parent)
    : QWidget(parent),
      _item(item),
      _isLast(isLast),
      _api(api),
      _onPicture(std::move(onPicture)),
      _liked(item.hasLiked),
      _like(new QPushButton(this)),
      _likeSpinner(new PqSpinner(16, this)) {
  setObjectName(QStringLiteral("timelineCard"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _marker = new TimelineMarker(isLast, this);
  row->addWidget(_marker);

  auto *panel = new PqFramedPanel(
      [] {
        return PqFramedPanel::Colors{PqColors::bgCard(), PqColors::border()};
      },
      this);
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 12, 16, 10);
  column->setSpacing(10);
  if (!item.createTime.isEmpty()) {
    _time = new QLabel(item.createTime, panel);
    _time->setObjectName(QStringLiteral("broadcastTime"));
    _time->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; font-size: %2px;")
                             .arg(PqColors::accent().name())
                             .arg(qRound(13 * kFontScale)));
    column->addWidget(_time);
  }
  if (!item.message.isEmpty()) {
    _message = new QLabel(item.message, panel);
    _message->setObjectName(QStringLiteral("broadcastMessage"));
    _message->setProperty(kTextStyleProperty, "bodyLarge");
    _message->setWordWrap(true);
    // Plain text keeps characters such as < and & as they were written instead of having them read
    // as markup.
    _message->setTextFormat(Qt::PlainText);
    _message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _message->setCursor(Qt::IBeamCursor);
    column->addWidget(_message);
  }
  if (!item.imageUrls.isEmpty()) {
    // A strip that scrolls sideways when the pictures are more than fit;
    // the scroll bar takes room only then.
    _strip = new QScrollArea(panel);
    _strip->setObjectName(QStringLiteral("pictureStrip"));
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _strip->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                       " { background: transparent; }"));
    _strip->viewport()->setAutoFillBackground(false);
    auto *thumbs = new QWidget;
    thumbs->setAutoFillBackground(false);
    auto *thumbRow = new QHBoxLayout(thumbs);
    thumbRow->setContentsMargins(0, 0, 0, 0);
    thumbRow->setSpacing(kThumbSpacing);
    // Each address gets a thumbnail, refused ones included, so a position in _thumbs is also the
    // position in item.imageUrls. The click callback relies on this match.
    for (const QString &url : item.imageUrls) {
      auto *thumb = new PqNetworkImage(pictures, PqNetworkImage::Fit::cover, thumbs);
      thumb->setFixedSize(kThumbSize, kThumbSize);
      thumb->setCornerRadius(6);
      thumb->setCursor(Qt::PointingHandCursor);
      // Only a web address is fetched: a server text must not reach a local
      // file or another scheme.
      const QUrl web = webAddress(url);
      if (web.isEmpty())
        thumb->setRefused(url);
      else
        thumb->setAddress(web.toString());
      thumb->installEventFilter(this);
      thumbRow->addWidget(thumb);
      _thumbs << thumb;
    }
    thumbRow->addStretch(1);
    _strip->setWidget(thumbs);
    // The holder stretches to the strip's width, and the stretch at the row's end keeps the
    // thumbnails to the left. Their fixed sizes give the holder a minimum width, and going beyond
    // the strip's width is what brings up the scroll bar.
    _strip->setWidgetResizable(true);
    _strip->setFixedHeight(kThumbSize);
    _strip->installEventFilter(this);
    column->addWidget(_strip);
  }

  _like->setObjectName(QStringLiteral("broadcastLike"));
  _like->setFlat(true);
  _like->setCursor(Qt::PointingHandCursor);
  _like->setIconSize(QSize(18, 18));
  _likeSpinner->hide();
  connect(_like, &QPushButton::clicked, this, [this] { like(); });
  auto *likeRow = new QHBoxLayout;
  likeRow->setSpacing(4);
  likeRow->addWidget(_likeSpinner, 0, Qt::AlignVCenter);
  likeRow->addWidget(_like);
  likeRow->addStretch(1);
  column->addLayout(likeRow);

  auto *panelBox = new QVBoxLayout;
  // The gap below the panel belongs to the card itself. The marker spans the whole row height, so
  // its line runs through these 14 pixels towards the next card; the last card needs no gap.
  panelBox->setContentsMargins(0, 0, 0, isLast ? 0 : 14);
  panelBox->addWidget(panel);
  row->addLayout(panelBox, 1);
  _refreshLike();
  // The callback captures this, so the registration must not outlive the card. Its handle is the
  // last member declared and therefore the first one destroyed.
  _themeListener = ClientThemeController::instance().addListener([this] { _refreshLike(); });
}

void TimelineCard::_refreshLike() {
  _like->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent;"
                                      " padding: 2px 4px; color: %1; }")
                           .arg(PqColors::textSecondary().name()));
  // Colours are baked into the icon and the style sheet, so both have to be made again when the
  // theme changes, not only when the like does.
  _like->setIcon(_liked ? pqIcon(PqIconName::heartFilled, PqColors::rise())
                        : pqIcon(PqIconName::heart, PqColors::textSecondary()));
  _like->setText(QString::number(likeCount()));
  _like->setEnabled(!_sending);
  _likeSpinner->setVisible(_sending);
  // The spinner stands in for the heart while the like is on its way.
  _like->setIconSize(_sending ? QSize(0, 18) : QSize(18, 18));
  _like->setAccessibleName(_liked ? QStringLiteral("已点赞") : QStringLiteral("点赞"));
}

// _sending is set before the first suspension, so a second call during the request returns at
// once. A failure or an exception leaves ok false and the card unliked, which enables the button
// for another try. Once true, _liked is not taken back.
QCoro::Task<void> TimelineCard::like() {
  if (_liked || _sending) co_return;
  QPointer<TimelineCard> self(this);
  _sending = true;
  _refreshLike();
  bool ok = false;
  try {
    auto liking = _api.likeBroadcast(_item.quotesId);
    ok = co_await liking;
  } catch (const std::exception &) {
    // Logged by the request facade.
  }
  // The card can be destroyed while the request runs; members may be touched only after this
  // check.
  if (!self) co_return;
  _sending = false;
  _liked = ok;
  _refreshLike();
  if (!ok) showToast(this, QStringLiteral("点赞失败，请稍后重试"));
}

void TimelineCard::setConnectedAbove(bool connected) {
  static_cast<TimelineMarker *>(_marker)->setConnectedAbove(connected);
}

bool TimelineCard::eventFilter(QObject *watched, QEvent *event) {
  // Room for the scroll bar is added only when the thumbnails don't fit. Five of them need 5 * (72
  // + 8) - 8 = 392 pixels: a strip 350 wide grows by the bar's height, one 400 wide stays at 72.
  // Setting the height resizes the strip again, but the width is unchanged, so the second pass
  // finds the same height and stops.
  if (watched == _strip && event->type() == QEvent::Resize) {
    const int needed = int(_thumbs.size()) * (kThumbSize + kThumbSpacing) - kThumbSpacing;
    const int bar = _strip->horizontalScrollBar()->sizeHint().height();
    _strip->setFixedHeight(kThumbSize + (needed > _strip->width() ? bar : 0));
  }
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    // The cast pointer is only compared with the stored ones. Another watched object, such as the
    // strip, gives -1 and falls through to the base class.
    const int index = _thumbs.indexOf(static_cast<PqNetworkImage *>(watched));
    if (index >= 0 && _onPicture) {
      _onPicture(index);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace pq
