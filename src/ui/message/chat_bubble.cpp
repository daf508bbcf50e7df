/*
 * Lays out one message of a conversation as an avatar beside a column of sender name, bubble and
 * time, mirrored according to who wrote it. The constructor builds everything once from the reply
 * and keeps pointers to the parts used later; text and time labels exist only when there is
 * something to show. Widths can't be settled there, as they depend on the row's width, so
 * resizeEvent() works them out again at each resize. Clicks on pictures go out through the
 * onPreview callback with the picture's path.
 */
#include "ui/message/chat_bubble.h"

#include "data/quotes/exchange_time.h"
#include "ui/message/picture_thumb.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kAvatar = 36;
constexpr int kPicturesPerRow = 3;

// The round avatar behind the sender's icon.
class Avatar : public QWidget {
 public:
  Avatar(bool admin, QWidget *parent) : QWidget(parent), _admin(admin) {
    setFixedSize(kAvatar, kAvatar);
  }

 protected:
  // The two roles swap their colours: an accent icon on a soft disc for the administrator, a white
  // icon on an accent disc for the user. The 22-pixel icon is centred in the 36-pixel disc at
  // offset (36 - 22) / 2 = 7, and is requested at the screen's pixel ratio so that it stays sharp.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_admin ? PqColors::bgSoft() : PqColors::accent());
    p.drawEllipse(rect());
    const int icon = 22;
    const QColor color = _admin ? PqColors::accent() : QColor(Qt::white);
    p.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
                 pqIconPixmap(_admin ? PqIconName::supportAgent : PqIconName::person, icon, color,
                              devicePixelRatioF()));
  }

 private:
  bool _admin;
};

// The bubble's rounded surface: a card for the administrator, the accent
// for the user.
class BubbleSurface : public QWidget {
 public:
  BubbleSurface(bool admin, QWidget *parent) : QWidget(parent), _admin(admin) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_admin ? PqColors::bgCard() : PqColors::accent());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }

 private:
  bool _admin;
};

}  // namespace

// A missing date and an invalid one both give the empty string, which the constructor takes as a
// sign to leave out the time label.
QString chatBubbleTime(const std::optional<QDateTime> &replyDate) {
  if (!replyDate || !replyDate->isValid()) return {};
  return exchangeTimeText(*replyDate, QStringLiteral("MM-dd HH:mm"));
}

ChatBubble::ChatBubble(const MessageReply &reply, PictureLoader &pictures,
                       std::function<void(const QString &path)> onPreview, QWidget *parent)
    : QWidget(parent), _isAdmin(reply.isAdmin) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(10);

  auto *column = new QVBoxLayout;
  column->setSpacing(4);
  const Qt::Alignment side = _isAdmin ? Qt::AlignLeft : Qt::AlignRight;
  auto *who = new QLabel(_isAdmin ? QStringLiteral("管理员") : QStringLiteral("我"), this);
  who->setProperty(kTextStyleProperty, "bodySmall");
  column->addWidget(who, 0, side);

  _bubble = new BubbleSurface(_isAdmin, this);
  auto *inside = new QVBoxLayout(_bubble);
  inside->setContentsMargins(12, 10, 12, 10);
  inside->setSpacing(8);
  if (!reply.content.isEmpty()) {
    // The label is created only for a message with text. A message of pictures alone leaves
    // _content null, which resizeEvent() has to check.
    _content = new QLabel(reply.content, _bubble);
    _content->setObjectName(QStringLiteral("chatContent"));
    _content->setTextFormat(Qt::PlainText);
    _content->setWordWrap(true);
    _content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _content->setCursor(Qt::IBeamCursor);
    if (_isAdmin)
      _content->setProperty(kTextStyleProperty, "bodyLarge");
    else
      _content->setStyleSheet(
          QStringLiteral("color: #ffffff; font-size: %1px;").arg(qRound(15 * kFontScale)));
    inside->addWidget(_content);
  }
  const QStringList paths = reply.imgList();
  if (!paths.isEmpty()) {
    auto *pictureBox = new QWidget(_bubble);
    // The fixed policy holds the box at the size of its grid, so a wide text above it doesn't
    // spread the thumbnails apart.
    pictureBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(pictureBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (int i = 0; i < paths.size(); ++i) {
      auto *thumb = new PictureThumb(paths[i], kThumbSize, pictures, pictureBox);
      // The callback is copied into each connection, so it doesn't depend on the constructor's
      // argument living on. An empty callback is allowed and makes the click do nothing.
      connect(thumb, &PictureThumb::clicked, this, [onPreview](const QString &path) {
        if (onPreview) onPreview(path);
      });
      // Fills rows of three from the left: picture 4, counted from 0, lands in row 4 / 3 = 1,
      // column 4 % 3 = 1.
      grid->addWidget(thumb, i / kPicturesPerRow, i % kPicturesPerRow);
    }
    inside->addWidget(pictureBox, 0, _isAdmin ? Qt::AlignLeft : Qt::AlignRight);
  }
  // The bubble hugs short text and wraps long text at its widest (resizeEvent).
  auto *bubbleRow = new QHBoxLayout;
  bubbleRow->setContentsMargins(0, 0, 0, 0);
  // The stretch goes on the side away from the avatar and takes up the spare width, which pushes
  // the bubble towards its sender's edge.
  if (!_isAdmin) bubbleRow->addStretch(1);
  bubbleRow->addWidget(_bubble);
  if (_isAdmin) bubbleRow->addStretch(1);
  column->addLayout(bubbleRow);

  const QString time = chatBubbleTime(reply.replyDate);
  if (!time.isEmpty()) {
    _time = new QLabel(time, this);
    _time->setObjectName(QStringLiteral("chatTime"));
    _time->setProperty(kTextStyleProperty, "bodySmall");
    column->addWidget(_time, 0, side);
  }

  auto *avatar = new Avatar(_isAdmin, this);
  if (_isAdmin) {
    row->addWidget(avatar, 0, Qt::AlignTop);
    row->addLayout(column, 1);
  } else {
    row->addLayout(column, 1);
    row->addWidget(avatar, 0, Qt::AlignTop);
  }
}

// The bubble may take 72 per cent of the row but is never limited to less than 120 pixels, a floor
// that matters for rows narrower than 167. A row of 500 allows 360, which leaves 360 - 12 - 12 =
// 336 for the text.
void ChatBubble::resizeEvent(QResizeEvent *event) {
  const int maxWidth = qMax(120, int(width() * kMaxWidthShare));
  _bubble->setMaximumWidth(maxWidth);
  if (_content) {
    const QMargins pad = _bubble->layout()->contentsMargins();
    const int room = maxWidth - pad.left() - pad.right();
    int natural = 0;
    const QFontMetrics metrics(_content->font());
    for (const QString &line : _content->text().split(QLatin1Char('\n')))
      natural = qMax(natural, metrics.horizontalAdvance(line) + 2);
    // A word-wrapped QLabel picks a width of its own for its size hint, so the width is fixed here
    // instead: that of the longest line as typed, with 2 spare pixels, or the available room if
    // that is less, in which case the text wraps.
    _content->setFixedWidth(qMin(natural, room));
  }
  QWidget::resizeEvent(event);
}

}  // namespace pq
