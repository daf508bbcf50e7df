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
  connect(_screens, &QStackedWidget::currentChanged, this, &MainWindow::_followScreen);
}

QString MainWindow::titleFor(const QString &screenTitle) {
  const QString t = screenTitle.trimmed();
  return t.isEmpty() ? appBrandName : t + QStringLiteral(" — ") + appBrandName;
}

void MainWindow::_followScreen(int index) {
  if (_shownScreen) _shownScreen->removeEventFilter(this);
  _shownScreen = _screens->widget(index);
  // A screen retitles itself when what it shows changes (the K-line screen's
  // code and period), so watch it rather than read the title once.
  if (_shownScreen) _shownScreen->installEventFilter(this);
  _updateTitle();
}

void MainWindow::_updateTitle() {
  setWindowTitle(titleFor(_shownScreen ? _shownScreen->windowTitle() : QString()));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _shownScreen && event->type() == QEvent::WindowTitleChange) _updateTitle();
  return QMainWindow::eventFilter(watched, event);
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
