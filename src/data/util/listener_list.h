#pragma once

#include "data/store/listener_remover.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pq {

// Handlers in the order of registration. add() returns a remover that stays
// safe after the list is gone; callers iterate over snapshot(), so a handler
// may add or remove handlers while being called.
template <typename... Args>
class ListenerList {
 public:
  using Handler = std::function<void(Args...)>;

  ListenerList() : _entries(std::make_shared<Entries>()) {}

  [[nodiscard]] ListenerRemover add(Handler handler) {
    const std::uint64_t id = ++_entries->nextId;
    _entries->list.emplace_back(id, std::move(handler));
    std::weak_ptr<Entries> weak = _entries;
    return ListenerRemover([weak, id] {
      if (auto e = weak.lock())
        std::erase_if(e->list, [id](const auto &entry) { return entry.first == id; });
    });
  }

  std::vector<Handler> snapshot() const {
    std::vector<Handler> out;
    out.reserve(_entries->list.size());
    for (const auto &entry : _entries->list) out.push_back(entry.second);
    return out;
  }

  std::size_t size() const { return _entries->list.size(); }

  // Calls every handler over a snapshot; one that throws is reported through
  // `onError` with its message and the next one still runs.
  template <typename OnError>
  void notifyContained(const OnError &onError, Args... args) const {
    for (const auto &handler : snapshot()) {
      try {
        handler(args...);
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
    std::vector<std::pair<std::uint64_t, Handler>> list;
  };
  std::shared_ptr<Entries> _entries;
};

}  // namespace pq
