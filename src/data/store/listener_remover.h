#pragma once

#include <functional>
#include <utility>

namespace pq {

// Returned by a listener registration: removes the listener when destroyed
// (or on remove()), so a destroyed screen is never called back.
class ListenerRemover {
 public:
  ListenerRemover() = default;
  explicit ListenerRemover(std::function<void()> remove) : remove_(std::move(remove)) {}
  ListenerRemover(ListenerRemover &&other) noexcept : remove_(std::exchange(other.remove_, {})) {}
  ListenerRemover &operator=(ListenerRemover &&other) noexcept {
    if (this != &other) {
      remove();
      remove_ = std::exchange(other.remove_, {});
    }
    return *this;
  }
  ListenerRemover(const ListenerRemover &) = delete;
  ListenerRemover &operator=(const ListenerRemover &) = delete;
  ~ListenerRemover() { remove(); }

  void remove() {
    if (remove_) std::exchange(remove_, {})();
  }

 private:
  std::function<void()> remove_;
};

}  // namespace pq
