#include "ui/app/navigator.h"

#include <QPointer>

namespace pq {

namespace {
// A QPointer so a destroyed shell (or test fake) never leaves a dangling root.
QPointer<Navigator> &rootSlot() {
  static QPointer<Navigator> slot;
  return slot;
}
}  // namespace

Navigator *Navigator::root() {
  return rootSlot().data();
}

void Navigator::setRoot(Navigator *navigator) {
  rootSlot() = navigator;
}

void navigateBack() {
  Navigator *nav = Navigator::root();
  if (!nav) return;
  if (nav->canPop())
    nav->pop();
  else
    nav->go(QStringLiteral("/"));
}

void navigatePush(const QString &location) {
  if (Navigator *nav = Navigator::root()) nav->push(location);
}

}  // namespace pq
