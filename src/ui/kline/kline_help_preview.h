#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace pq {

// A small drawing of a chart symbol in the chart help, centred in a 44 x 24
// box; a tag is as wide as its text, so that it can also stand in a title.
class KLineHelpPreview : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { candle, line, dashedLine, bar, rectangle, tag, text };
  static constexpr int kWidth = 44;
  static constexpr int kHeight = 24;

  // `color` draws the symbol (a rectangle's border, a tag's or a text's
  // glyphs); `back` fills a rectangle or a tag.
  KLineHelpPreview(Kind kind, QColor color, QWidget *parent, QColor back = {}, QString text = {});

  Kind kind() const { return _kind; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  static QFont _tagFont();
  QSizeF _tagSize() const;

  Kind _kind;
  QColor _color;
  QColor _back;
  QString _text;
};

}  // namespace pq
