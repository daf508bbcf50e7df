/*
 * Maps four client events onto one state, each through _set, which drops a value equal to the
 * current one and otherwise stores it before telling the listeners.
 */
#include "data/socket/socket_connection_notifier.h"

#include "data/socket/socket_client.h"

namespace pq {

SocketConnectionNotifier::SocketConnectionNotifier(SocketClient &client) : _client(client) {
  _client.onConnected = [this] { _set(_state.copyWith(true)); };
  // A lost connection also ends `loggedIn`; here only a later ReLogin sets it again.
  _client.onDisconnected = [this] { _set(_state.copyWith(false, false)); };
  // The empty first argument keeps `connected` as it is.
  _reLoginRemover =
      _client.addReLoginListener([this](const ReLoginInfo &) { _set(_state.copyWith({}, true)); });
  _closedRemover = _client.addClosedListener([this] { _set({}); });
}

SocketConnectionNotifier::~SocketConnectionNotifier() {
  _reLoginRemover.remove();
  _closedRemover.remove();
  // The callbacks point at this object; a later notifier installs its own.
  _client.onConnected = nullptr;
  _client.onDisconnected = nullptr;
}

void SocketConnectionNotifier::_set(SocketConnectionState next) {
  if (next == _state) return;
  _state = next;
  for (const auto &listener : _listeners.snapshot()) listener(_state);
}

}  // namespace pq
