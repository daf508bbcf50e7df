#pragma once

#include <QWidget>

namespace pq {

// Text wrapped to at most `maxLines` lines, the last one cut with "…" when
// the text is longer (a label cannot do both). Drawn in its font, in the
// colour of a theme role read at paint time (so it follows a theme change),
// a fixed colour, or the palette's.
class PqElidedText : public QWidget {
  Q_OBJECT
 public:
  explicit PqElidedText(const QString &text = {}, int maxLines = 1, QWidget *parent = nullptr);

  QString text() const { return _text; }
  void setText(const QString &text);
  int maxLines() const { return _maxLines; }
  void setMaxLines(int lines);
  void setColor(const QColor &color);
  void setColorRole(QColor (*role)());
  // Font size in pixels and weight.
  void setTextFont(int pixelSize, QFont::Weight weight = QFont::Normal);
  // The text as laid out at the current width, one entry a line, the cut
  // one ending in "…".
  QStringList shownLines() const;
  bool isElided() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  QStringList _lines(int width, bool *elided = nullptr) const;

  QString _text;
  int _maxLines;
  QColor _color;
  QColor (*_role)() = nullptr;
};

}  // namespace pq
