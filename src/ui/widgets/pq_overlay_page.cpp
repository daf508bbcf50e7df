/*
 * Covers a top-level window with a child widget that follows the window's size through an event
 * filter. The constructor leaves the page hidden until open() fits, shows, raises and focuses it.
 * Escape and a navigator location change both go through close(), which emits closed() and then
 * deletes the page, so callers must not keep a plain pointer to it.
 */
#include "ui/widgets/pq_overlay_page.h"

#include "ui/app/navigator.h"
#include "ui/theme/pq_palette.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

namespace pq {

PqOverlayPage::PqOverlayPage(QWidget *window) : QWidget(window ? window->window() : nullptr) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  if (QWidget *host = parentWidget()) {
    setGeometry(host->rect());
    host->installEventFilter(this);
  }
  if (Navigator *nav = Navigator::root())
    connect(nav, &Navigator::locationChanged, this, [this] { close(); });
  // Hidden explicitly, so that showing the window later does not bring up a page nobody opened.
  hide();
}

void PqOverlayPage::open() {
  if (QWidget *host = parentWidget()) setGeometry(host->rect());
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
}

void PqOverlayPage::setBackground(const QColor &color) {
  _background = color;
  update();
}

void PqOverlayPage::paintEvent(QPaintEvent *) {
  QPainter(this).fillRect(rect(), _background.isValid() ? _background : PqColors::bgDark());
}

void PqOverlayPage::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PqOverlayPage::closeEvent(QCloseEvent *event) {
  QWidget::closeEvent(event);
  // Emitted while the page still exists; deletion follows the close event.
  if (event->isAccepted()) Q_EMIT closed();
}

bool PqOverlayPage::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

bool PqOverlayPage::focusNextPrevChild(bool next) {
  // Tab cycles through this page's controls only: the screen under it is
  // covered and must not take the keyboard.
  QList<QWidget *> chain;
  for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
      chain << w;
  // True tells Qt the key was dealt with, so focus stays here even without controls.
  if (chain.isEmpty()) return true;
  QWidget *current = focusWidget();
  int index = chain.indexOf(current);
  // With three controls, going back from the first gives (0 - 1 + 3) % 3 = 2, the last. When none
  // of them has focus, Tab starts at the first and Backtab at the last.
  index = index < 0 ? (next ? 0 : int(chain.size()) - 1)
                    : (index + (next ? 1 : -1) + int(chain.size())) % int(chain.size());
  chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace pq
