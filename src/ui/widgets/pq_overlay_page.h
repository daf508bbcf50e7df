#pragma once

#include <QWidget>

namespace pq {

// A screen laid over the whole window, above the routed screens, as a
// full-screen dialog page is: it keeps the keyboard focus among its own
// controls, closes on Escape and deletes itself when closed. It also closes
// when the routed screen under it changes (a navigation from elsewhere, such
// as a sign-out), since it belongs to the screen it was opened over.
class PqOverlayPage : public QWidget {
  Q_OBJECT
 public:
  explicit PqOverlayPage(QWidget *window);

  // Shows it over the window and gives it the focus.
  void open();
  // The background drawn under the content (the screen colour unless set).
  void setBackground(const QColor &color);

 Q_SIGNALS:
  void closed();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  QColor _background;
};

}  // namespace pq
