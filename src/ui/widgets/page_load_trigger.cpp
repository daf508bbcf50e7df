/*
 * Turns a watched screen's first show and its F5 presses into calls of one stored function, which
 * must not be empty.
 */
#include "ui/widgets/page_load_trigger.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace pq {

PageLoadTrigger::PageLoadTrigger(QWidget *page, std::function<void()> load)
    : QObject(page), _load(std::move(load)) {
  page->installEventFilter(this);
}

bool PageLoadTrigger::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Show && !std::exchange(_shown, true)) {
    // With this object as context, the queued call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { _load(); });
  } else if (event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
    _load();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace pq
