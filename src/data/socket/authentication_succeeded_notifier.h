#pragma once

#include "wire/util/listener_list.h"

#include <cstdint>
#include <optional>

namespace pq {

// Told the account's person id after every accepted Login and ReLogin.
class AuthenticationSucceededNotifier {
 public:
  using Handler = std::function<void(std::optional<std::int64_t> personId)>;

  [[nodiscard]] ListenerRemover add(Handler handler) { return _handlers.add(std::move(handler)); }
  // Each handler runs even when an earlier one throws; failures are logged.
  void notify(std::optional<std::int64_t> personId) const;

 private:
  ListenerList<std::optional<std::int64_t>> _handlers;
};

}  // namespace pq
