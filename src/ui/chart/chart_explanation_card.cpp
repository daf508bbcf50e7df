/*
 * Builds the explanation card of the chart as a stack of labels inside a scroll area, and fits it
 * beside the point it explains. Each show() throws the old labels away and builds new ones from
 * the content and the current palette, so a theme change needs nothing more than another show().
 * place() has to come after show(), because it measures the labels that show() has just built. The
 * close button is the one widget that survives a rebuild; it is taken out of the content first and
 * put back only into a pinned card.
 */
#include "ui/chart/chart_explanation_card.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"
#include "ui/theme/pq_palette.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pq {
namespace {

constexpr QRgb kTitleBlue = ChartColors::accent;

// The alpha goes into the name as #AARRGGBB, a form Qt style sheets read, so translucent palette
// colours keep their opacity.
QString css(QRgb c) {
  return QColor::fromRgba(c).name(QColor::HexArgb);
}

// A label of the card: word-wrapped, in the theme's families at `size`
// (a base size, scaled as every text of the theme).
QLabel *text(const QString &value, qreal size, QRgb color, bool bold = false,
             qreal lineHeight = 0) {
  // Created without a parent: the layout it is added to hands it to the card's body, which then
  // owns it.
  auto *l = new QLabel;
  l->setWordWrap(true);
  // Plain text shows any markup in the value literally instead of interpreting it.
  l->setTextFormat(Qt::PlainText);
  QFont f;
  f.setFamilies(appFontFamilies());
  f.setPixelSize(qRound(size * kFontScale));
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
  if (lineHeight > 0) {
    // QLabel has no line height; rich text's does the same. The height is a
    // multiple of the font size, and rich text's a percentage of the font's
    // own line spacing, which for CJK faces is already near 1.5 of the size.
    const qreal percent = lineHeight * f.pixelSize() / QFontMetricsF(f).lineSpacing() * 100;
    // With a pixel size of 12, a line height of 1.35 and a font spacing of 18, the percentage is
    // 1.35 * 12 / 18 * 100 = 90. The value is escaped because it now passes through the HTML
    // parser, and it is inserted last so that a "%1" inside it is not taken for a placeholder.
    l->setTextFormat(Qt::RichText);
    l->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                   .arg(qRound(percent))
                   .arg(value.toHtmlEscaped()));
  } else {
    l->setText(value);
  }
  return l;
}

}  // namespace

ChartExplanationCard::ChartExplanationCard(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("chartExplanationCard"));
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(10);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 102));
  setGraphicsEffect(shadow);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);  // inside the border
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  // The body takes the viewport's width, so the labels wrap to the card and only vertical
  // scrolling is needed.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _body = new QWidget;
  _body->setObjectName(QStringLiteral("chartExplanationBody"));
  _body->setStyleSheet(QStringLiteral("#chartExplanationBody { background: transparent; }"));
  _content = new QVBoxLayout(_body);
  _content->setContentsMargins(12, 10, 10, 10);
  _content->setSpacing(0);
  _scroll->setWidget(_body);
  outer->addWidget(_scroll);

  // Has no parent yet; show() puts it into the title row when the card is pinned.
  _close = new QToolButton;
  _close->setText(QStringLiteral("✕"));
  _close->setAutoRaise(true);
  _close->setCursor(Qt::PointingHandCursor);
  _close->setToolTip(QStringLiteral("关闭"));
  // onClose is read at the moment of the click, so it may be set or replaced after construction.
  connect(_close, &QToolButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  hide();
}

int ChartExplanationCard::cardWidth(double plotWidth) {
  // Leaves 8 pixels of the plot free within the limits: a plot of 250 gives 242, one of 600 gives
  // 300. Below 188 the card stays at 180 and can be wider than the plot.
  return int(std::clamp(plotWidth - 8, 180.0, 300.0));
}

QPoint ChartExplanationCard::cardPosition(QPointF anchor, double plotWidth, double viewHeight) {
  const double width = cardWidth(plotWidth);
  double left = anchor.x() + 12;
  // Flips to the left of the anchor when the right side has no room. With a plot of 600 and an
  // anchor at 500, 512 + 300 passes the edge, so left becomes 500 - 300 - 12 = 188.
  if (left + width > plotWidth) left = anchor.x() - width - 12;
  // The inner max keeps the upper bound from falling below 4, since std::clamp is undefined when
  // its bounds are reversed.
  left = std::clamp(left, 4.0, std::max(plotWidth - width, 4.0));
  // Reserves 300 pixels, a little more than the tallest card, whatever the real height is. In a
  // view of 500 an anchor at 400 gives 200, and a card of 290 ends at 490.
  const double top = std::clamp(anchor.y() + 12, 4.0, std::max(viewHeight - 300, 4.0));
  return QPoint(int(left), int(top));
}

int ChartExplanationCard::maxHeight(double viewHeight) {
  // A view of 200 allows 192; a taller one stops at 290 and the rest of the content scrolls.
  return int(std::clamp(viewHeight - 8, 80.0, 290.0));
}

void ChartExplanationCard::_clearContent() {
  // Deleted at once: a label left for a later deletion would still be drawn
  // under the new content until the event loop came round to it.
  _close->setParent(nullptr);
  // takeAt() gives up ownership of the item, so both the item and its widget have to be deleted
  // here. The title row and the field grid are nested layouts, whose labels belong to the body and
  // would outlive the layout if they were not deleted one by one.
  while (QLayoutItem *item = _content->takeAt(0)) {
    if (QLayout *l = item->layout()) {
      while (QLayoutItem *inner = l->takeAt(0)) {
        if (QWidget *w = inner->widget(); w && w != _close) delete w;
        delete inner;
      }
    }
    delete item->widget();
    delete item;
  }
}

void ChartExplanationCard::show(const ChartExplanationContent &c, bool pinned) {
  _pinned = pinned;
  const PqPalette &palette =
      ClientThemeController::instance().isLight() ? PqPalette::light : PqPalette::dark;
  QColor surface = QColor::fromRgba(palette.bgContainer);
  surface.setAlphaF(0.97f);
  // A thin scroll bar in the theme's colours: the default one is a light
  // slab with arrows that breaks the dark card.
  setStyleSheet(
      QStringLiteral(
          "#chartExplanationCard { background: %1; border: 1px solid %2; border-radius: 8px; }"
          "#chartExplanationCard QScrollBar:vertical { background: transparent; width: 6px; "
          "margin: 6px 2px 6px 0; }"
          "#chartExplanationCard QScrollBar::handle:vertical { background: %3; "
          "border-radius: 2px; min-height: 24px; }"
          "#chartExplanationCard QScrollBar::add-line:vertical, "
          "#chartExplanationCard QScrollBar::sub-line:vertical { height: 0; border: none; }"
          "#chartExplanationCard QScrollBar::add-page:vertical, "
          "#chartExplanationCard QScrollBar::sub-page:vertical { background: transparent; }")
          .arg(surface.name(QColor::HexArgb), css(palette.border), css(palette.textWeak)));
  // A hover card lets the pointer through to the chart below.
  setAttribute(Qt::WA_TransparentForMouseEvents, !pinned);
  // Must run before the new rows are added, and it also frees the close button from the previous
  // title row.
  _clearContent();

  auto *titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(text(c.title, 14, kTitleBlue, true), 1);
  if (pinned) {
    _close->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; font-size: 15px; padding: 0 2px; }"
                       "QToolButton:hover { color: %2; }")
            .arg(css(palette.textSecondary), css(palette.textPrimary)));
    titleRow->addWidget(_close, 0, Qt::AlignTop);
  }
  _content->addLayout(titleRow);
  _content->addSpacing(6);
  _content->addWidget(text(c.summary, 12, palette.textPrimary, false, 1.35));
  if (!c.fields.empty()) {
    _content->addSpacing(7);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(3);
    // Matches the fixed width of the labels below, so the values start at the same x in every row.
    grid->setColumnMinimumWidth(0, 72);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const ChartExplanationField &f : c.fields) {
      QLabel *label = text(f.label, 11, palette.textMuted);
      label->setFixedWidth(72);
      grid->addWidget(label, row, 0, Qt::AlignTop);
      grid->addWidget(text(f.value, 11, palette.textPrimary), row, 1);
      ++row;
    }
    _content->addLayout(grid);
  }
  if (!c.notes.isEmpty()) {
    _content->addSpacing(5);
    _content->addWidget(text(QStringLiteral("为什么出现"), 11, palette.textPrimary, true));
    _content->addSpacing(3);
    for (const QString &note : c.notes)
      _content->addWidget(text(QStringLiteral("• ") + note, 11, palette.textPrimary, false, 1.3));
  }
  if (c.footer) {
    _content->addSpacing(6);
    _content->addWidget(text(*c.footer, 10, palette.textMuted, false, 1.3));
  }
  if (!pinned) {
    _content->addSpacing(5);
    _content->addWidget(text(QStringLiteral("点击标识可固定详情"), 10, kTitleBlue));
  }
  _content->addStretch(1);
  // The base class is named because this class's own show() hides the one without arguments.
  QFrame::show();
  // Keeps the card above any sibling widgets of the same parent.
  raise();
}

void ChartExplanationCard::place(QPointF anchor, double plotWidth, double viewHeight) {
  const int width = cardWidth(plotWidth);
  setFixedWidth(width);
  QLayout *layout = _body->layout();
  // The labels are new, so the layout is brought up to date before it is asked for a height.
  layout->activate();
  // Wrapped labels grow taller as they get narrower, so the height is asked for at the real inner
  // width, which is the card less one pixel of border on each side.
  const int wanted =
      layout->hasHeightForWidth() ? layout->heightForWidth(width - 2) : _body->sizeHint().height();
  setFixedHeight(std::min(wanted + 2, maxHeight(viewHeight)));  // and the border
  move(cardPosition(anchor, plotWidth, viewHeight));
}

}  // namespace pq
