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

}  // namespace pq
