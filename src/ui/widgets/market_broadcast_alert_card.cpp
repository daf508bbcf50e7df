/*
 * Builds and paints a floating card that announces broadcasts and passes clicks on its two buttons
 * to callbacks given at construction. The constructor ends in setContent, the same call that later
 * changes what is shown, so first and later contents follow one path. Icons get their colour when
 * they are made and are remade by a theme listener, while the message and the painted surface read
 * the theme's colours as they are drawn.
 */
#include "ui/widgets/market_broadcast_alert_card.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_elided_text.h"
#include "ui/widgets/pq_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pq {
namespace {

// The layout margins and paintEvent both count from this value, so the contents stay inside the
// painted card if it changes.
constexpr int kShadow = 6;  // room around the card for its shadow

}  // namespace

MarketBroadcastAlertCard::MarketBroadcastAlertCard(const QString &message, int count,
                                                   int imageCount, std::function<void()> onOpen,
                                                   std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent),
      _icon(new QLabel(this)),
      _headline(new QLabel(this)),
      _close(new QToolButton(this)),
      _message(new PqElidedText(QString(), kMessageLines, this)),
      _images(new QLabel(this)),
      _open(new QPushButton(QStringLiteral("查看全文"), this)) {
  setObjectName(QStringLiteral("marketBroadcastAlertCard"));
  setAttribute(Qt::WA_TranslucentBackground);

  _icon->setFixedSize(22, 22);
  _headline->setObjectName(QStringLiteral("alertHeadline"));
  _headline->setStyleSheet(
      QStringLiteral("font-weight: 600; font-size: %1px;").arg(qRound(15 * kFontScale)));
  _close->setToolTip(QStringLiteral("关闭"));
  _close->setAutoRaise(true);
  _close->setCursor(Qt::PointingHandCursor);
  _close->setIconSize(QSize(18, 18));
  // The callback may be empty, and calling an empty std::function throws, hence the check.
  connect(_close, &QToolButton::clicked, this, [onDismiss = std::move(onDismiss)] {
    if (onDismiss) onDismiss();
  });

  _message->setObjectName(QStringLiteral("alertMessage"));
  _message->setTextFont(qRound(14 * kFontScale));
  _message->setColorRole(&PqColors::textPrimary);
  _images->setObjectName(QStringLiteral("alertImageCount"));
  _images->setProperty(kTextStyleProperty, "bodySmall");

  _open->setProperty("pqRole", "text");
  _open->setCursor(Qt::PointingHandCursor);
  _open->setLayoutDirection(Qt::RightToLeft);  // the arrow after the words
  _open->setIconSize(QSize(16, 16));
  connect(_open, &QPushButton::clicked, this, [onOpen = std::move(onOpen)] {
    if (onOpen) onOpen();
  });

  auto *layout = new QVBoxLayout(this);
  // Counted from the widget's edge, shadow room included: 20 pixels left, 16 top, 14 right and 14
  // bottom. The wide left side keeps the text clear of the 4-pixel accent edge.
  layout->setContentsMargins(kShadow + 14, kShadow + 10, kShadow + 8, kShadow + 8);
  layout->setSpacing(8);
  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(_icon);
  head->addWidget(_headline, 1);
  head->addWidget(_close);
  layout->addLayout(head);
  layout->addWidget(_message);
  layout->addWidget(_images);
  auto *foot = new QHBoxLayout;
  foot->addStretch(1);
  foot->addWidget(_open);
  layout->addLayout(foot);

  _refreshIcons();
  _themeListener = ClientThemeController::instance().addListener([this] { _refreshIcons(); });
  setContent(message, count, imageCount);
}

QString MarketBroadcastAlertCard::headline(int count) {
  // Counts below 2 get the headline without a number; a count of 3 gives 收到3条新的大盘播报.
  return count < 2
             ? QStringLiteral("新的大盘播报")
             : QStringLiteral("收到") + QString::number(count) + QStringLiteral("条新的大盘播报");
}

QString MarketBroadcastAlertCard::imageCountText(int imageCount) {
  return QStringLiteral("该播报包含") + QString::number(imageCount) + QStringLiteral("张图片");
}

// An empty message and an imageCount of 0 or less hide their rows. Hidden widgets take no room in
// the layout, so the wanted height changes, and updateGeometry makes a parent layout ask for it
// again.
void MarketBroadcastAlertCard::setContent(const QString &message, int count, int imageCount) {
  _headline->setText(headline(count));
  _message->setText(message);
  _message->setVisible(!message.isEmpty());
  _images->setText(imageCount > 0 ? imageCountText(imageCount) : QString());
  _images->setVisible(imageCount > 0);
  updateGeometry();
}

void MarketBroadcastAlertCard::_refreshIcons() {
  _icon->setPixmap(
      pqIconPixmap(PqIconName::megaphone, 22, PqColors::accent(), devicePixelRatioF()));
  _close->setIcon(pqIcon(PqIconName::close, PqColors::textSecondary()));
  _open->setIcon(pqIcon(PqIconName::arrowForward, PqColors::accent()));
}

void MarketBroadcastAlertCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
  // A soft shadow, so the card stands off whatever screen is under it.
  for (int i = kShadow; i > 0; --i) {
    // Six nearly transparent shapes, drawn from largest to smallest, overlap more towards the
    // card, so the shade deepens there. The 2-pixel shift down makes the light seem to come from
    // above.
    QColor shade(0, 0, 0, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
  }
  p.setBrush(PqColors::bgCard());
  p.setPen(QPen(PqColors::border(), 1));
  // The half-pixel inset centres the 1-pixel pen on whole pixels, which keeps the straight sides
  // crisp.
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  // An accent edge at the start marks it as news.
  QPainterPath edge;
  edge.addRoundedRect(card, 12, 12);
  // Without the clip the strip's square corners would stick out past the card's rounded ones.
  p.setClipPath(edge);
  p.fillRect(QRectF(card.left(), card.top(), 4, card.height()), PqColors::accent());
}

}  // namespace pq
