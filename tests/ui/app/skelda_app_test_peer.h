/*
 * Forwards each call to an underscore-named member of the SkeldaApp passed in and keeps no state,
 * so results and tasks come back to the test exactly as the app returns them.
 */
#pragma once

#include "ui/app/skelda_app.h"

namespace pq {

// The shell's own steps, reached by the shell tests without widening the
// class's public face.
class SkeldaAppTestPeer {
 public:
  static Completer<bool> requestPushSync(SkeldaApp &app,
                                         std::optional<std::int64_t> personId = std::nullopt) {
    return app._requestPushInstallationSync(personId);
  }
  static QCoro::Task<void> initPush(SkeldaApp &app) { return app._initPush(); }
  static void applicationStateChanged(SkeldaApp &app, Qt::ApplicationState state) {
    app._onApplicationStateChanged(state);
  }
  // Both tap helpers hand over an empty payload, so they exercise the path without message
  // details.
  static QCoro::Task<void> tapMessageReply(SkeldaApp &app) {
    return app._openMessageReplyFromNotification({});
  }
  static QCoro::Task<void> tapMarketBroadcast(SkeldaApp &app) {
    return app._openMarketBroadcastFromNotification({});
  }
  static void showSnackBar(SkeldaApp &app, const QString &message) { app._showSnackBar(message); }
};

}  // namespace pq
