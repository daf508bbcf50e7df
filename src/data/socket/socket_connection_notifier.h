#pragma once

#include "wire/util/listener_list.h"

namespace pq {

class SocketClient;

// What screens watch of the control channel.
struct SocketConnectionState {
  bool connected = false;
  bool loggedIn = false;

  SocketConnectionState copyWith(std::optional<bool> connected = std::nullopt,
                                 std::optional<bool> loggedIn = std::nullopt) const {
    return {connected.value_or(this->connected), loggedIn.value_or(this->loggedIn)};
  }
  bool operator==(const SocketConnectionState &) const = default;
};

// Holds the SocketConnectionState of one client: installs its connect and
// disconnect callbacks, a re-login listener (an interactive Login does not
// change `loggedIn` here) and a closed listener, so a sign-out's disconnect
// also clears the state. Listeners are told after every change.
class SocketConnectionNotifier {
 public:
  explicit SocketConnectionNotifier(SocketClient &client);
  ~SocketConnectionNotifier();
  SocketConnectionNotifier(const SocketConnectionNotifier &) = delete;
  SocketConnectionNotifier &operator=(const SocketConnectionNotifier &) = delete;

  const SocketConnectionState &state() const { return _state; }
  [[nodiscard]] ListenerRemover addListener(std::function<void(const SocketConnectionState &)> l) {
    return _listeners.add(std::move(l));
  }

 private:
  void _set(SocketConnectionState next);

  SocketClient &_client;
  SocketConnectionState _state;
  ListenerList<const SocketConnectionState &> _listeners;
  ListenerRemover _reLoginRemover;
  ListenerRemover _closedRemover;
};

}  // namespace pq
