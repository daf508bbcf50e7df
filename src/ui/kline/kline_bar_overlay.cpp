#include "ui/kline/kline_bar_overlay.h"

#include "chart/kline_controller.h"
#include "data/util/format.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <array>
#include <cmath>

namespace pq {
namespace {

constexpr int kPadH = 8;
constexpr int kPadV = 4;
constexpr int kLineGap = 2;
// Appended to the last segment of the group before, so at a wrap it trails the old line and does
// not indent the new one.
const QString kGroupGap = QStringLiteral("  ");

QFont overlayFont() {
  PqTextStyle s;
  s.size = 12 * kFontScale;
  return s.font();
}

QColor toneColor(BarOverlayTone tone) {
  switch (tone) {
    case BarOverlayTone::muted:
      return PqColors::textSecondary();
    case BarOverlayTone::rise:
      return PqColors::rise();
    case BarOverlayTone::fall:
      return PqColors::fall();
    case BarOverlayTone::primary:
      break;
  }
  return PqColors::textPrimary();
}

}  // namespace

QString barWeekday(const QString &timeText) {
  QString t = timeText.trimmed();
  // Index 10 is the place right after "yyyy-MM-dd"; with a "T" there, both spellings go through
  // the same ISO parse.
  if (t.size() > 10 && t.at(10) == QLatin1Char(' ')) t[10] = QLatin1Char('T');
  QDate date = QDateTime::fromString(t, Qt::ISODateWithMs).date();
  // If the time part cannot be read, the first ten characters alone may still give a date.
  if (!date.isValid()) date = QDate::fromString(t.left(10), Qt::ISODate);
  if (!date.isValid()) return {};
  static const std::array<QString, 7> names{QStringLiteral("周一"), QStringLiteral("周二"),
                                            QStringLiteral("周三"), QStringLiteral("周四"),
                                            QStringLiteral("周五"), QStringLiteral("周六"),
                                            QStringLiteral("周日")};
  // Qt counts Monday as 1 and Sunday as 7: a Friday is 5 and takes index 4, "周五".
  return names[std::size_t(date.dayOfWeek() - 1)];
}

// For example 123456789 gives "1.23亿", 12345 gives "1.2万" and 9999 stays "9999".
QString formatBarOverlayVolume(double volume) {
  if (volume >= 1e8) return QString::number(volume / 1e8, 'f', 2) + QStringLiteral("亿");
  if (volume >= 1e4) return QString::number(volume / 1e4, 'f', 1) + QStringLiteral("万");
  return QString::number(volume, 'f', 0);
}

std::vector<BarOverlaySegment> barOverlaySegments(const ChanBar &bar, double previousClose) {
  const MarketOhlcvPayload &b = bar.ohlcv;
  // The tone compares close with open, not with the previous close, and an unchanged bar counts as
  // a rise.
  const BarOverlayTone tone = b.close >= b.open ? BarOverlayTone::rise : BarOverlayTone::fall;
  std::vector<BarOverlaySegment> out;
  // Only the label starts a group, so a wrap can never part a label from its value.
  auto group = [&out](const QString &label, const QString &value, BarOverlayTone valueTone) {
    if (!out.empty()) out.back().text += kGroupGap;
    out.push_back({label, BarOverlayTone::muted, true});
    out.push_back({value, valueTone, false});
  };

  const QString time = b.time.toQString();
  const QString weekday = barWeekday(time);
  out.push_back({time + (weekday.isEmpty() ? QString() : QStringLiteral(" (") + weekday + ')'),
                 BarOverlayTone::muted, true});
  group(QStringLiteral("开 "), formatNumber(b.open), tone);
  group(QStringLiteral("高 "), formatNumber(b.high), tone);
  group(QStringLiteral("低 "), formatNumber(b.low), tone);
  group(QStringLiteral("收 "), formatNumber(b.close), tone);
  group(QStringLiteral("量 "), formatBarOverlayVolume(b.volume), BarOverlayTone::primary);
  // Also keeps the divisions below from dividing by zero. With a previous close of 10 and a bar of
  // close 10.5, high 10.8 and low 10.2, the change is 0.5 or 5% and the range 6%.
  if (previousClose > 0) {
    const double diff = b.close - previousClose;
    group(QStringLiteral("涨跌 "),
          formatChange(diff) + QStringLiteral(" (") + formatPercent(diff / previousClose * 100) +
              QLatin1Char(')'),
          tone);
    group(QStringLiteral("振幅 "), formatPercent((b.high - b.low) / previousClose * 100),
          BarOverlayTone::primary);
  }
  return out;
}

std::vector<BarOverlaySegment> barOverlaySegmentsAt(const KLineController &controller) {
  if (!controller.crosshairVisible() || !controller.crosshairIndex()) return {};
  const int index = *controller.crosshairIndex();
  const ChanBar *bar = controller.getBar(index);
  if (!bar) return {};
  const ChanBar *previous = index > 0 ? controller.getBar(index - 1) : nullptr;
  // The first bar has no predecessor; the 0 makes barOverlaySegments leave out the two groups that
  // need one.
  return barOverlaySegments(*bar, previous ? previous->ohlcv.close : 0);
}

QString barOverlayText(const std::vector<BarOverlaySegment> &segments) {
  QString out;
  for (const auto &s : segments) out += s.text;
  return out;
}

KLineBarOverlay::KLineBarOverlay(KLineController &controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("klineBarOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(overlayFont());
  _crosshairListener = _controller.addCrosshairListener([this] { _rebuild(); });
  // New bars or a live price change the bar under a crosshair that stays put.
  _dataListener = _controller.addListener([this] { _rebuild(); });
  if (parent) {
    parent->installEventFilter(this);
    _maxTextWidth = std::max(parent->width() - kParentMargin, 80);
  }
  _rebuild();
}

bool KLineBarOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (_followParentWidth && watched == parentWidget() && event->type() == QEvent::Resize)
    _applyTextWidth(parentWidget()->width() - kParentMargin);
  return QWidget::eventFilter(watched, event);
}

// One-way: nothing sets _followParentWidth back, so from here on the caller must pass a new width
// whenever the room changes.
void KLineBarOverlay::setMaximumTextWidth(int width) {
  _followParentWidth = false;
  _applyTextWidth(width);
}

void KLineBarOverlay::_applyTextWidth(int width) {
  // Clamped before the comparison, so 30 and then 50 both become 80 and the second call does
  // nothing.
  width = std::max(width, 80);
  if (width == _maxTextWidth) return;
  _maxTextWidth = width;
  resize(sizeHint());
  update();
}

void KLineBarOverlay::_rebuild() {
  auto next = barOverlaySegmentsAt(_controller);
  if (next == _segments && isVisible() == !next.empty()) return;
  _segments = std::move(next);
  if (_segments.empty()) {
    hide();
    return;
  }
  resize(sizeHint());
  // The legend's place is the last full paint's, current by the time a
  // crosshair shows this.
  if (parentWidget() && y() < topBelowLegend(0)) move(x(), topBelowLegend(y()));
  show();
  raise();
  update();
}

int KLineBarOverlay::topBelowLegend(int margin) const {
  const auto &legend = _controller.legendPlaces().price;
  if (!legend) return margin;
  return std::max(margin, int(std::ceil(legend->bottom())) + 3);
}

// Groups that fit in the text width, line by line, as segment indices.
std::vector<std::vector<int>> KLineBarOverlay::_layoutLines() const {
  const QFontMetrics fm(font());
  // Starts with one line so that back() is valid; without segments the result is one empty line,
  // which sizeHint rules out beforehand.
  std::vector<std::vector<int>> lines(1);
  int x = 0;
  for (int i = 0; i < int(_segments.size()); ++i) {
    if (_segments[std::size_t(i)].groupStart) {
      int groupWidth = 0;
      for (int j = i;
           j < int(_segments.size()) && (j == i || !_segments[std::size_t(j)].groupStart); ++j)
        groupWidth += fm.horizontalAdvance(_segments[std::size_t(j)].text);
      // With a limit of 200, 184 is left for text: at x = 150 a group of 40 wraps and one of 30
      // stays. Testing x > 0 keeps a group wider than the limit from leaving an empty line before
      // it.
      if (x > 0 && x + groupWidth > _maxTextWidth - 2 * kPadH) {
        lines.emplace_back();
        x = 0;
      }
    }
    lines.back().push_back(i);
    x += fm.horizontalAdvance(_segments[std::size_t(i)].text);
  }
  return lines;
}

QSize KLineBarOverlay::sizeHint() const {
  if (_segments.empty()) return {0, 0};
  const QFontMetrics fm(font());
  int width = 0;
  const auto lines = _layoutLines();
  for (const auto &line : lines) {
    QString text;
    for (int i : line) text += _segments[std::size_t(i)].text;
    // Trimmed so that the group gap left at a wrapped line's end does not widen the box.
    width = std::max(width, fm.horizontalAdvance(text.trimmed()));
  }
  const int n = int(lines.size());
  // There is one gap fewer than lines: three lines need three font heights plus 4 for gaps and 8
  // for padding.
  return {width + 2 * kPadH, n * fm.height() + (n - 1) * kLineGap + 2 * kPadV};
}

void KLineBarOverlay::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor bg = PqColors::bgCard();
  bg.setAlpha(225);
  p.setPen(QPen(PqColors::border(), 1));
  p.setBrush(bg);
  // The half-pixel inset keeps the one-pixel border wholly inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  const QFontMetrics fm(font());
  // drawText takes the baseline, so the first line starts one ascent below the padding.
  int y = kPadV + fm.ascent();
  for (const auto &line : _layoutLines()) {
    int x = kPadH;
    for (int i : line) {
      const BarOverlaySegment &s = _segments[std::size_t(i)];
      p.setPen(toneColor(s.tone));
      p.drawText(x, y, s.text);
      x += fm.horizontalAdvance(s.text);
    }
    y += fm.height() + kLineGap;
  }
}

}  // namespace pq
