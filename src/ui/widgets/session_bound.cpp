/*
 * Closes a widget on the change from authenticated to not; the widget is the connection's context,
 * so destroying it ends the connection.
 */
#include "ui/widgets/session_bound.h"

#include "data/session/user_notifier.h"

#include <QWidget>

namespace pq {

void closeWhenSignedOut(QWidget *widget, UserNotifier &user) {
  QObject::connect(&user, &UserNotifier::stateChanged, widget,
                   [widget](const UserState &previous, const UserState &next) {
                     if (previous.isAuthenticated() && !next.isAuthenticated()) widget->close();
                   });
}

}  // namespace pq
