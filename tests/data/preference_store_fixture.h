#pragma once

#include "core/storage/storage_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace pqtest {

// The preference store over a temporary folder; restart() reads it back from
// its file, as the client does when it starts again.
class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    restart();
  }
  void TearDown() override { pq::StorageService::close(); }

  void restart() {
    pq::StorageService::close();
    QCoro::waitFor(pq::StorageService::init(dir.path(), std::make_unique<pq::MemorySecretStore>()));
  }
  // Stores `json` as the text under `key`, as the store keeps JSON values.
  static void storeText(const QString &key, const char *json) {
    QCoro::waitFor(pq::StorageService::set(key, QString::fromUtf8(json)));
  }
  static QString storedText(const QString &key) {
    return pq::StorageService::get<QString>(key).value_or(QString());
  }

  QTemporaryDir dir;
};

}  // namespace pqtest
