#pragma once

#include <functional>
#include <utility>

namespace pq {

// Returned by a listener registration: removes the listener when destroyed
// (or on remove()), so a destroyed screen is never called back.
class ListenerRemover {
 public:
  ListenerRemover() = default;
  explicit ListenerRemover(std::function<void()> remove) : _remove(std::move(remove)) {}
  ListenerRemover(ListenerRemover &&other) noexcept : _remove(std::exchange(other._remove, {})) {}
  ListenerRemover &operator=(ListenerRemover &&other) noexcept {
    if (this != &other) {
      remove();
      _remove = std::exchange(other._remove, {});
    }
    return *this;
  }
  ListenerRemover(const ListenerRemover &) = delete;
  ListenerRemover &operator=(const ListenerRemover &) = delete;
  ~ListenerRemover() { remove(); }

  void remove() {
    if (_remove) std::exchange(_remove, {})();
  }

 private:
  std::function<void()> _remove;
};

}  // namespace pq
