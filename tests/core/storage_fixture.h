/*
 * Gives storage tests a temporary data folder and opens the static pq::StorageService over it. A
 * test can put a raw file in place with writePrefs(), then call open(), and afterwards compare
 * what the service returns with the bytes or the parsed object on disk. The service is closed
 * before and after each test because its state outlives the fixture.
 */
#pragma once

#include "core/storage/storage_service.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <boost/json.hpp>

namespace pqtest {

// A fresh StorageService over a temporary data directory, its secrets in a
// memory store the test can look into.
class StorageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pq::StorageService::close();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override { pq::StorageService::close(); }

  QString path(const QString &name) const { return dir.filePath(name); }
  QString prefsPath() const { return path(pq::StorageService::preferencesFileName); }

  void writePrefs(const char *json) const {
    QFile f(prefsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
  }
  QByteArray prefsBytes() const {
    QFile f(prefsPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  boost::json::object prefsOnDisk() const {
    const QByteArray b = prefsBytes();
    boost::system::error_code ec;
    auto v = boost::json::parse(std::string_view(b.constData(), b.size()), ec);
    // A missing, damaged or non-object file gives an empty object, so the caller cannot tell these
    // apart.
    return !ec && v.is_object() ? v.as_object() : boost::json::object{};
  }

  // Opens the store; `secrets` stays readable until the next close().
  void open(std::unique_ptr<pq::SecretStore> store = {}) {
    if (!store) {
      auto mem = std::make_unique<pq::MemorySecretStore>();
      // Taken before the move, which leaves mem null.
      secrets = mem.get();
      store = std::move(mem);
    }
    QCoro::waitFor(pq::StorageService::init(dir.path(), std::move(store)));
    ASSERT_TRUE(pq::StorageService::isInitialized());
  }
  void reopen() {
    // A copy, because the store cannot be read after close(); it stands for secrets that survive a
    // restart.
    const auto kept = secrets ? secrets->entries() : QHash<QString, QString>{};
    pq::StorageService::close();
    auto mem = std::make_unique<pq::MemorySecretStore>();
    mem->entries() = kept;
    secrets = mem.get();
    QCoro::waitFor(pq::StorageService::init(dir.path(), std::move(mem)));
  }

  QTemporaryDir dir;
  // Borrowed from the store handed to the service; a store that the test passes to open() itself
  // is not tracked here.
  pq::MemorySecretStore *secrets = nullptr;
};

}  // namespace pqtest
