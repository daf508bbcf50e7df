#include "ui/app/main_window.h"

#include "ui/theme/app_brand.h"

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

void MainWindow::paintEvent(QPaintEvent *event) {
  QMainWindow::paintEvent(event);
  if (_firstFramePainted) return;
  _firstFramePainted = true;
  // The frame reaches the screen when this paint pass ends.
  QTimer::singleShot(0, this, &MainWindow::firstFrameShown);
}

}  // namespace pq
