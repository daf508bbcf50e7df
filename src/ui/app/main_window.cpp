#include "ui/app/main_window.h"

#include "ui/theme/app_brand.h"

#include <QEvent>
#include <QStackedWidget>
#include <QTimer>

namespace pq {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), _screens(new QStackedWidget(this)) {
  setWindowTitle(appBrandName);
  resize(kDefaultWidth, kDefaultHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  _screens->setObjectName(QStringLiteral("screens"));
  setCentralWidget(_screens);
}

bool MainWindow::event(QEvent *event) {
  const bool handled = QMainWindow::event(event);
  // The window's own paintEvent is skipped when opaque screens cover it, so
  // watch the repaint pass instead: it has painted and flushed when it returns.
  if (event->type() == QEvent::UpdateRequest && !_firstFramePainted && isVisible()) {
    _firstFramePainted = true;
    QTimer::singleShot(0, this, &MainWindow::firstFrameShown);
  }
  return handled;
}

}  // namespace pq
