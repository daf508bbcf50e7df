/*
 * Breaks a text into a limited number of lines and draws them itself, cutting the last one to fit.
 * Painting, the height for a width and the elision test share _lines, so they agree on where lines
 * break. The result is worked out afresh on each call, which leaves no cached layout to go stale
 * when the text, font or width changes.
 */
#include "ui/widgets/pq_elided_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace pq {

PqElidedText::PqElidedText(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), _text(text), _maxLines(qMax(1, maxLines)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The tool tip holds the whole text, so a cut part can still be read.
  setToolTip(text);
}

void PqElidedText::setText(const QString &text) {
  if (text == _text) return;
  _text = text;
  setToolTip(text);
  updateGeometry();
  update();
}

void PqElidedText::setMaxLines(int lines) {
  _maxLines = qMax(1, lines);
  updateGeometry();
  update();
}

// Drops the role, which would otherwise win over the fixed colour in paintEvent.
void PqElidedText::setColor(const QColor &color) {
  _color = color;
  _role = nullptr;
  update();
}

void PqElidedText::setColorRole(QColor (*role)()) {
  _role = role;
  update();
}

void PqElidedText::setTextFont(int pixelSize, QFont::Weight weight) {
  QFont f = font();
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  // Setting a different font sends a FontChange event, and changeEvent then has the layout ask for
  // the size again.
  setFont(f);
}

QStringList PqElidedText::_lines(int width, bool *elided) const {
  if (elided) *elided = false;
  QStringList out;
  if (_text.isEmpty() || width <= 0) return out;
  const QFontMetrics fm = fontMetrics();
  QString text = _text;
  // QTextLayout breaks lines at the line separator character, not at a plain newline.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // With a limit of 3, this is true for the third line. For "a\nb\nc" and a limit of 2 the
    // result is "a" and "b c": later breaks become spaces, and nothing counts as elided if that
    // fits.
    if (out.size() == _maxLines - 1) {
      // The last line takes the rest of the text, cut to fit.
      const QString rest =
          text.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
      const QString shown = fm.elidedText(rest, Qt::ElideRight, width);
      if (elided) *elided = shown != rest;
      out << shown;
      break;
    }
    out << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
  }
  layout.endLayout();
  return out;
}

QStringList PqElidedText::shownLines() const {
  return _lines(width());
}

bool PqElidedText::isElided() const {
  bool elided = false;
  _lines(width(), &elided);
  return elided;
}

int PqElidedText::heightForWidth(int width) const {
  // An empty text still takes one line, so the widget does not collapse when its text is cleared.
  const int lines = qMax(1, int(_lines(width).size()));
  return lines * fontMetrics().lineSpacing();
}

QSize PqElidedText::sizeHint() const {
  // Rounded up: eliding compares against the unrounded width.
  const int oneLine = qCeil(QFontMetricsF(font()).horizontalAdvance(_text)) + 1;
  // A text 120.3 pixels wide asks for 122; one of 600 pixels is held to 480 and wraps, or is cut
  // when the lines run out.
  const int width = qMin(oneLine, 480);
  return {width, heightForWidth(qMax(1, width))};
}

QSize PqElidedText::minimumSizeHint() const {
  // Room for two ellipses on one line, so a layout may squeeze the widget far below its text
  // width.
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2, fontMetrics().lineSpacing()};
}

void PqElidedText::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
  QWidget::changeEvent(event);
}

void PqElidedText::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(_role ? _role() : _color.isValid() ? _color : palette().color(foregroundRole()));
  const QFontMetrics fm = fontMetrics();
  // drawText takes the baseline, so the first line starts one ascent below the top.
  int y = fm.ascent();
  for (const QString &line : shownLines()) {
    p.drawText(0, y, line);
    y += fm.lineSpacing();
  }
}

}  // namespace pq
