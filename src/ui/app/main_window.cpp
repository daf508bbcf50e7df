#include "ui/app/main_window.h"

#include "ui/theme/app_brand.h"
#include "ui/widgets/pq_overlay_page.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pq {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), _screens(new QStackedWidget(this)) {
  setWindowTitle(appBrandName);
  resize(kDefaultWidth, kDefaultHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  _screens->setObjectName(QStringLiteral("screens"));
  auto *central = new QWidget(this);
  _column = new QVBoxLayout(central);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _column->addWidget(_screens, 1);
  setCentralWidget(central);
  connect(_screens, &QStackedWidget::currentChanged, this, &MainWindow::_followScreen);
  // Ctrl+Q quits from any screen, the way closing the window does.
  auto *quit = new QAction(this);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setShortcutContext(Qt::ApplicationShortcut);
  connect(quit, &QAction::triggered, this, &QWidget::close);
  addAction(quit);
}

void MainWindow::setTopBar(QWidget *bar) {
  _column->insertWidget(0, bar);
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

QWidget *MainWindow::_topOverlay() const {
  // Raising a page moves it to the end of the children.
  const QObjectList &kids = children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (auto *page = qobject_cast<PqOverlayPage *>(*it); page && page->isVisible()) return page;
  return nullptr;
}

void MainWindow::_updateTitle() {
  QWidget *shown = _topOverlay();
  if (!shown) shown = _shownScreen;
  setWindowTitle(titleFor(shown ? shown->windowTitle() : QString()));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (watched == _shownScreen && type == QEvent::WindowTitleChange) {
    _updateTitle();
  } else if (qobject_cast<PqOverlayPage *>(watched) &&
             (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowTitleChange ||
              type == QEvent::ZOrderChange)) {
    _updateTitle();
  }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent *event) {
  // A page opened over the screens is watched from its first show; by then
  // it is fully built.
  if (event->type() == QEvent::ChildPolished) {
    auto *child = static_cast<QChildEvent *>(event)->child();
    if (qobject_cast<PqOverlayPage *>(child)) child->installEventFilter(this);
  }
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
