#pragma once

#include "core/storage/storage_service.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "wire/models/json_read.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace pqtest {

// The outcome of a task started without waiting for it.
template <typename T>
struct Outcome {
  std::optional<T> value;
  QString error;
  bool done = false;
};

template <typename T>
std::shared_ptr<Outcome<T>> startTask(QCoro::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> o) -> QCoro::Task<void> {
    try {
      o->value = co_await t;
    } catch (const std::exception &e) {
      o->error = pq::errorText(e);
    }
    o->done = true;
  }(std::move(task), out);
  return out;
}

template <typename T>
std::shared_ptr<Outcome<T>> runTask(QCoro::Task<T> task, int timeoutMs = 10000) {
  auto out = startTask(std::move(task));
  spinUntil([&] { return out->done; }, timeoutMs);
  return out;
}

// Lets the event loop run for a while (for "nothing else happens" checks).
inline void spinFor(int ms) {
  spinUntil([] { return false; }, ms);
}

// A fresh StorageService over a temporary folder with secrets in memory.
class SocketStorage {
 public:
  SocketStorage() {
    pq::StorageService::close();
    auto mem = std::make_unique<pq::MemorySecretStore>();
    secrets = mem.get();
    QCoro::waitFor(pq::StorageService::init(dir.path(), std::move(mem)));
  }
  ~SocketStorage() { pq::StorageService::close(); }
  void setToken(const QString &token) {
    QCoro::waitFor(pq::StorageService::set(pq::StorageService::tokenKey, token));
  }
  QString token() const {
    return pq::StorageService::get<QString>(pq::StorageService::tokenKey).value_or(QString());
  }

  QTemporaryDir dir;
  pq::MemorySecretStore *secrets = nullptr;
};

// Index of the first log line containing `fragment` at or after `from`; -1 when none.
inline int logIndex(const LogCapture &log, const QString &fragment, int from = 0) {
  const auto &lines = log.lines();
  for (int i = from; i < lines.size(); ++i)
    if (lines.at(i).contains(fragment)) return i;
  return -1;
}

}  // namespace pqtest
