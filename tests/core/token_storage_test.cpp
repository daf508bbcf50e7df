/*
 * Checks that the storage service keeps the session token out of the plain preference file. A test
 * prepares that file or the secret store, opens the service through the fixture, and then compares
 * three places: what the service returns, what the secret store holds and which bytes are on disk.
 * The migration tests must write the preference file and set up the store before open(), since
 * they check what opening does with them. Where a test captures the log, it starts before the
 * service is opened.
 */
#include "core/storage/fallback_secret_store.h"
#include "core/storage/file_secret_store.h"
#include "core/storage/storage_service.h"
#include "storage_fixture.h"
#include "support/test_support.h"

#include <sys/stat.h>

#include <functional>

using pq::SecretResult;
using pq::StorageService;
namespace json = boost::json;

namespace {

// The key inside the secret store. Callers of the service say "token", and the stored form carries
// the "skelda_" prefix.
const QString kTokenKey = QStringLiteral("skelda_token");
constexpr char kSecret[] = "rt-5f1c9e0a-secret";

class TokenStorageTest : public pqtest::StorageFixture {
 protected:
  // The secret must appear in neither the preference file nor the log.
  void expectNoLeak(const pqtest::LogCapture &log) {
    // Searches the raw bytes, so a copy nested inside another value, such as the user_info text,
    // is found as well.
    EXPECT_FALSE(prefsBytes().contains(kSecret)) << prefsBytes().constData();
    for (const auto &line : log.lines()) EXPECT_FALSE(line.contains(kSecret)) << qPrintable(line);
  }
};

TEST_F(TokenStorageTest, TheTokenGoesToTheSecretStoreAndNeverToThePlainFile) {
  pqtest::LogCapture log;
  open();
  QCoro::waitFor(StorageService::set("token", QString(kSecret)));
  // An ordinary setting written after the token, so the preference file gets a write in which the
  // token could slip through.
  QCoro::waitFor(StorageService::set("last_phone", QStringLiteral("13800000000")));
  EXPECT_EQ(secrets->entries().value(kTokenKey), kSecret);
  EXPECT_EQ(StorageService::get<QString>("token"), kSecret);
  expectNoLeak(log);

  // Reading again after a reopen shows that the token was kept and not just remembered by the
  // first session.
  reopen();
  EXPECT_EQ(StorageService::get<QString>("token"), kSecret);
  QCoro::waitFor(StorageService::remove("token"));
  EXPECT_FALSE(secrets->entries().contains(kTokenKey));
  // A removed token reads as no value, not as an empty string.
  EXPECT_FALSE(StorageService::get<QString>("token").has_value());
}

TEST_F(TokenStorageTest, UserInfoIsStoredWithAnEmptyTokenWhoeverWritesIt) {
  pqtest::LogCapture log;
  open();
  const json::object user{
      {"phone", "13800000000"}, {"level", "pro"}, {"token", kSecret}, {"personId", 42}};
  // The same user as an object, as serialized text and as a generic JSON value. Each form must
  // have its token blanked on the way in.
  const std::function<QCoro::Task<void>()> writers[] = {
      [&] { return StorageService::set("user_info", user); },
      [&] {
        return StorageService::set("user_info", QString::fromStdString(json::serialize(user)));
      },
      [&] { return StorageService::set("user_info", json::value(user)); },
  };
  for (const auto &write : writers) {
    // Clears the previous writer's result, so a writer that stored nothing fails at the has_value
    // check.
    QCoro::waitFor(StorageService::remove("user_info"));
    QCoro::waitFor(write());
    const auto back = StorageService::getJson("user_info");
    ASSERT_TRUE(back.has_value());
    // Comparing the whole text also fixes the key order and the other fields: the token becomes ""
    // in its place and personId stays 42.
    EXPECT_EQ(json::serialize(*back),
              R"({"phone":"13800000000","level":"pro","token":"","personId":42})");
    expectNoLeak(log);
  }
}

TEST_F(TokenStorageTest, ATokenLeftInThePlainFileMovesToTheSecretStore) {
  const struct {
    const char *what;
    const char *prefs;
    // What the secret store holds before the service opens.
    const char *protectedBefore;  // nullptr: none
    const char *tokenAfter;
  } cases[] = {
      {"under token", R"({"skelda_token":"T1","skelda_x":1})", nullptr, "T1"},
      {"inside user_info", R"({"skelda_user_info":"{\"phone\":\"1\",\"token\":\"T2\"}"})", nullptr,
       "T2"},
      {"plain token wins over user_info",
       R"({"skelda_token":"T1","skelda_user_info":"{\"token\":\"T2\"}"})", nullptr, "T1"},
      {"empty plain token falls back to user_info",
       R"({"skelda_token":"","skelda_user_info":"{\"token\":\"T2\"}"})", nullptr, "T2"},
      {"plain token replaces the protected one", R"({"skelda_token":"T1"})", "P", "T1"},
      {"user_info copy does not replace a protected token",
       R"({"skelda_user_info":"{\"token\":\"T2\"}"})", "P", "P"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    writePrefs(c.prefs);
    auto mem = std::make_unique<pq::MemorySecretStore>();
    if (c.protectedBefore) mem->entries().insert(kTokenKey, c.protectedBefore);
    // Ownership goes to open() on the next line, so the entries are reached through this pointer
    // until the service is closed.
    auto *store = mem.get();
    open(std::move(mem));

    EXPECT_EQ(StorageService::get<QString>("token"), c.tokenAfter);
    EXPECT_EQ(store->entries().value(kTokenKey), c.tokenAfter);
    const auto disk = prefsOnDisk();
    // The key itself has to go. An empty value left under it would not pass.
    EXPECT_FALSE(disk.contains("skelda_token"));
    // Applies to the cases that have a user_info. The entry stays, with its token blanked.
    if (const auto info = StorageService::getJson("user_info")) {
      EXPECT_EQ(info->at("token"), "");
    }
    // Both texts are checked in every case, because the losing copy must leave the file too: when
    // T1 wins over T2, T2 may not stay behind in user_info.
    EXPECT_FALSE(prefsBytes().contains("T1"));
    EXPECT_FALSE(prefsBytes().contains("T2"));
    // The next case writes its own preference file and opens again, so this session has to end
    // first.
    StorageService::close();
  }
}

TEST_F(TokenStorageTest, AFileWithoutATokenIsLeftUntouched) {
  writePrefs(R"({"skelda_user_info":"{\"token\":\"\"}"})");
  open();
  EXPECT_FALSE(StorageService::get<QString>("token").has_value());
  // An exact byte comparison: an empty token is nothing to move, so the file may not even be
  // reformatted.
  EXPECT_EQ(prefsBytes(), R"({"skelda_user_info":"{\"token\":\"\"}"})");
  EXPECT_TRUE(secrets->entries().isEmpty());
}

TEST_F(TokenStorageTest, WhenTheSecretStoreRefusesTheMigrationThePlainTokenStays) {
  writePrefs(R"({"skelda_token":"T1"})");
  auto mem = std::make_unique<pq::MemorySecretStore>();
  // Set before open(), so the attempt to move the token is already refused.
  mem->setFailing("Unknown error");
  pqtest::LogCapture log;
  open(std::move(mem));
  EXPECT_EQ(StorageService::get<QString>("token"), "T1");  // the session can still restore
  // The plain copy may go only once the secret store has accepted the token. Dropping it here
  // would lose the session.
  EXPECT_TRUE(prefsBytes().contains("T1"));
  EXPECT_TRUE(log.contains("StorageService.init error: cannot move the session token"));
}

TEST_F(TokenStorageTest, WithoutAKeyringTheTokenGoesToAnOwnerOnlyFile) {
  auto keyring = std::make_unique<pq::MemorySecretStore>();
  keyring->setFailing("Unknown error");
  const QString fallbackPath = path(StorageService::tokenFileName);
  pqtest::LogCapture log;
  open(std::make_unique<pq::FallbackSecretStore>(
      std::move(keyring), std::make_unique<pq::FileSecretStore>(fallbackPath)));

  QCoro::waitFor(StorageService::set("token", QString(kSecret)));
  // A second write must replace the first value, and it gives the keyring another chance to fail
  // for the log count below.
  QCoro::waitFor(StorageService::set("token", QString(kSecret) + "-2"));
  EXPECT_EQ(StorageService::get<QString>("token"), QString(kSecret) + "-2");

  struct stat st {};
  // An ASSERT, because the mode below means nothing if the file is missing.
  ASSERT_EQ(::stat(QFile::encodeName(fallbackPath).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  QFile f(fallbackPath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains(QByteArray(kSecret) + "-2"));
  // The keyring refuses repeatedly, yet the warning may appear once, not once per call.
  EXPECT_EQ(log.lines().filter("system keyring unavailable (Unknown error)").size(), 1);
  expectNoLeak(log);
}

}  // namespace
