#pragma once

#include <chrono>

namespace pq {

// The channels' timers. The defaults are the product's; tests shorten them
// instead of sleeping through them.
struct SocketTimings {
  using ms = std::chrono::milliseconds;
  ms connectTimeout{10000};
  ms pingInterval{5000};
  int requestTimeoutMs = 25000;
  ms heartbeatInterval{10000};
  int heartbeatTimeoutMs = 5000;
  int heartbeatFailureLimit = 3;
  ms reconnectInterval{15000};
  ms signInFallback{1000};
  // Pause before sign-in requests on a connection that may have just opened.
  ms requestSettle{300};
  // Pause after dropping the connection to switch accounts.
  ms accountSwitchPause{500};
  ms dataChannelDelay{1000};

  // Data channel: from open until DataAuth is accepted, then its reply limit.
  ms dataAuthWait{15000};
  int dataAuthTimeoutMs = 10000;
  ms dataHeartbeatInterval{10000};
  int dataHeartbeatTimeoutMs = 5000;
  int dataHeartbeatFailureLimit = 3;

  // Stock focus.
  ms focusDebounce{200};
  ms focusLoadingDeadline{45000};  // from the start of one focus attempt
  ms loadingPollSpacing{1000};
  ms syncAppliedWait{12000};
  ms resyncSpacing{30000};  // per code
};

}  // namespace pq
