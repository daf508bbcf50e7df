#pragma once

#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace pq {

// A result that is set once and can be awaited by any number of coroutines.
// Waiters resume from the event loop, not inside complete(), so whoever
// completes it finishes its own step before any waiter runs (the order a
// future-based caller expects). Copies share one state.
template <typename T>
class Completer {
 public:
  Completer() : _state(std::make_shared<State>()) {}

  bool isCompleted() const { return _state->value.has_value() || _state->error != nullptr; }

  // Later completions of a completed result are ignored.
  void complete(T value) {
    if (isCompleted()) return;
    _state->value.emplace(std::move(value));
    _resumeWaiters();
  }
  void fail(std::exception_ptr error) {
    if (isCompleted()) return;
    _state->error = std::move(error);
    _resumeWaiters();
  }

  bool sameAs(const Completer &other) const { return _state == other._state; }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool await_ready() const noexcept { return state->value || state->error; }
      void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
      T await_resume() const {
        if (state->error) std::rethrow_exception(state->error);
        return *state->value;
      }
    };
    return Awaiter{_state};
  }

 private:
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

  void _resumeWaiters() {
    // A suspended QCoro frame is never destroyed before it finishes, so the
    // handles stay valid until they are resumed here.
    for (auto h : std::exchange(_state->waiters, {})) QTimer::singleShot(0, [h] { h.resume(); });
  }

  std::shared_ptr<State> _state;
};

}  // namespace pq
