#pragma once

#include <QPointer>
#include <QWidget>

namespace pq {

// Shows one content widget centred, never wider than kMaxWidth: the sign-in
// form stays readable on a wide window. Taller content gets the full height.
class ResponsiveCenter : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 400;

  explicit ResponsiveCenter(QWidget *content = nullptr, QWidget *parent = nullptr);

  void setContent(QWidget *content);
  QWidget *content() const { return _content; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void _place();

  QPointer<QWidget> _content;
};

}  // namespace pq
