#pragma once

#include "core/storage/secret_store.h"
#include "core/storage/storage_service.h"
#include "data/watchlist/watch_stock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace pqtest {

// A StorageService over a temporary folder that a test can close and open
// again, as a restart of the application does.
class WatchlistStorage {
 public:
  WatchlistStorage() { open(); }
  ~WatchlistStorage() { pq::StorageService::close(); }

  void open() {
    pq::StorageService::close();
    QCoro::waitFor(pq::StorageService::init(dir.path(), std::make_unique<pq::MemorySecretStore>()));
  }
  void restart() { open(); }  // close() writes everything pending first

  QTemporaryDir dir;
};

inline pq::WatchStock watchStock(const QString &code, const QString &name = {}, bool pinned = false,
                                 qint64 addedAt = 0, double price = 0) {
  pq::WatchStock s;
  s.code = code;
  s.name = name;
  s.isPinned = pinned;
  s.addedAt = addedAt;
  s.price = price;
  return s;
}

}  // namespace pqtest
