#pragma once

class QWidget;

namespace pq {

class UserNotifier;

// Closes `widget` when the session stops being authenticated (sign-out,
// account deletion, signed in on another device): what it shows belongs to
// the user who left. For windows and overlays the router does not replace.
void closeWhenSignedOut(QWidget *widget, UserNotifier &user);

}  // namespace pq
