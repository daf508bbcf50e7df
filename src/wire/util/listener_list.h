#pragma once

#include "wire/util/listener_remover.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pq {

// Handlers in the order of registration. add() returns a remover that stays
// safe after the list is gone. A handler may add or remove handlers while
// being called: a round works on a copy of the list and skips any handler
// removed meanwhile, so a screen closed by an earlier handler is not called.
template <typename... Args>
class ListenerList {
 public:
  using Handler = std::function<void(Args...)>;

  ListenerList() : _entries(std::make_shared<Entries>()) {}

  [[nodiscard]] ListenerRemover add(Handler handler) {
    const std::uint64_t id = ++_entries->nextId;
    _entries->list.emplace(id, std::make_shared<Handler>(std::move(handler)));
    std::weak_ptr<Entries> weak = _entries;
    return ListenerRemover([weak, id] {
      if (auto e = weak.lock()) e->list.erase(id);
    });
  }

  std::vector<Handler> snapshot() const {
    std::vector<Handler> out;
    out.reserve(_entries->list.size());
    for (const auto &entry : _entries->list) out.push_back(*entry.second);
    return out;
  }

  std::size_t size() const { return _entries->list.size(); }

  // Calls every handler still registered; one that throws is reported
  // through `onError` with its message and the next one still runs.
  template <typename OnError>
  void notifyContained(const OnError &onError, Args... args) const {
    // Held here: a handler may destroy the list's owner.
    const std::shared_ptr<Entries> entries = _entries;
    const auto round = entries->list;
    for (const auto &[id, handler] : round) {
      if (!entries->list.contains(id)) continue;
      try {
        (*handler)(args...);
      } catch (const std::exception &e) {
        onError(e.what());
      } catch (...) {
        onError("unknown error");
      }
    }
  }

 private:
  struct Entries {
    std::uint64_t nextId = 0;
    // Ids grow, so the map's order is the order of registration.
    std::map<std::uint64_t, std::shared_ptr<Handler>> list;
  };
  std::shared_ptr<Entries> _entries;
};

}  // namespace pq
