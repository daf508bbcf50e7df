#pragma once

#include <QWidget>

namespace pq {

// One row of the search sheet or the code finder: a leading box (market or
// exchange) or flame, title and subtitle, and at the right a note with the
// add icon, or "已收藏" for an entry already followed (which does nothing).
class SearchTile : public QWidget {
  Q_OBJECT
 public:
  enum class Leading { box, goldBox, flame };
  struct Content {
    Leading leading = Leading::box;
    QString boxText;
    QString title;
    QString subtitle;
    QString note;  // before the add icon, e.g. "12人收藏"
    bool followed = false;
  };

  static constexpr int kHeight = 60;

  explicit SearchTile(Content content, QWidget *parent = nullptr);

  const Content &content() const { return _content; }
  bool isHighlighted() const { return _highlighted; }
  void setHighlighted(bool on);

 Q_SIGNALS:
  // A click or Enter on an entry not yet followed.
  void chosen();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool event(QEvent *event) override;

 private:
  Content _content;
  bool _highlighted = false;
};

}  // namespace pq
