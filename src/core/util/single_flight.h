#pragma once

#include "core/util/completer.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace pq {

// One running operation shared by every concurrent caller: the first call
// starts it, later calls wait for the same result, and once it completes the
// next call starts afresh. forget() detaches the running one, so the next call
// starts a new operation while the old waiters still get the old result.
template <typename T>
class SingleFlight {
 public:
  SingleFlight() : _slot(std::make_shared<Slot>()) {}
  SingleFlight(const SingleFlight &) = delete;
  SingleFlight &operator=(const SingleFlight &) = delete;

  bool isRunning() const { return _slot->current.has_value(); }
  void forget() { _slot->current.reset(); }

  // The running operation's result, or that of `start()` begun now.
  Completer<T> join(const std::function<QCoro::Task<T>()> &start) {
    if (_slot->current) return *_slot->current;
    Completer<T> completer;
    _slot->current = completer;
    _drive(start(), completer, _slot);
    return completer;
  }

 private:
  struct Slot {
    std::optional<Completer<T>> current;
  };

  // Holds only shared state, so it may outlive the owner of the flight.
  static QCoro::Task<void> _drive(QCoro::Task<T> task, Completer<T> completer,
                                  std::weak_ptr<Slot> slot) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(co_await task);
    } catch (...) {
      error = std::current_exception();
    }
    if (auto s = slot.lock(); s && s->current && s->current->sameAs(completer)) s->current.reset();
    if (error)
      completer.fail(error);
    else
      completer.complete(std::move(*value));
  }

  std::shared_ptr<Slot> _slot;
};

}  // namespace pq
