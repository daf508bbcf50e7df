/*
 * Runs the secret stores against real files in temporary folders: the file store alone, the
 * fallback store that puts a keyring in front of it, and the keychain store. The stores answer
 * with coroutine tasks, so a test blocks on QCoro::waitFor before it looks at the result, the file
 * or the in-memory keyring. The fallback tests seed one or both places first and then check where
 * the token ends up. The keychain tests depend on the session they run in, so they either accept
 * both outcomes or set the environment themselves.
 */
#include "core/storage/fallback_secret_store.h"
#include "core/storage/file_secret_store.h"
#include "core/storage/keychain_secret_store.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <sys/stat.h>

using pq::SecretResult;

namespace {

// The result of stat is not passed on, so call this for a path that is known to exist.
struct stat statOf(const QString &path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st;
}

TEST(FileSecretStore, WritesReplaceTheFileWholeAndOwnerOnly) {
  QTemporaryDir dir;
  const QString file = dir.filePath("session_token.json");
  {  // an older, too open file with another entry
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"other":"keep"})");
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                 QFile::ReadOther));
  }
  // Taken before the store touches the file, because the inode comparison below needs the old
  // number.
  const auto before = statOf(file);
  pq::FileSecretStore store(file);
  ASSERT_TRUE(QCoro::waitFor(store.write("skelda_token", "abc")).isOk());

  const auto after = statOf(file);
  // The mask drops the file type bits and keeps the permissions. The file started as 0644, so the
  // write has to tighten it to 0600 and not copy the old mode.
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place instead of replaced";
  // Hidden files are listed too, so a temporary file left beside the target would fail here.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"session_token.json"});
  EXPECT_EQ(QCoro::waitFor(store.read("skelda_token")).value, "abc");
  // The entry that was there before the write must survive it: a write merges into the stored
  // object.
  EXPECT_EQ(QCoro::waitFor(store.read("other")).value, "keep");

  ASSERT_TRUE(QCoro::waitFor(store.remove("skelda_token")).isOk());
  EXPECT_EQ(QCoro::waitFor(store.read("skelda_token")).status, SecretResult::Status::NotFound);
  ASSERT_TRUE(QCoro::waitFor(store.remove("other")).isOk());
  EXPECT_FALSE(QFile::exists(file)) << "an empty store leaves no file behind";
}

TEST(FileSecretStore, FailuresAreReportedNotHidden) {
  QTemporaryDir dir;
  const struct {
    const char *what;
    // The oversized case wraps kMaxFileBytes letters in 19 bytes of JSON, so it is valid JSON that
    // holds the key and fails on size alone.
    QByteArray content;  // empty: the path is a folder
    SecretResult::Status read;
  } cases[] = {
      {"path is a folder", {}, SecretResult::Status::Failed},
      {"not JSON", "garbage", SecretResult::Status::Failed},
      {"missing key", R"({"a":"b"})", SecretResult::Status::NotFound},
      {"larger than a credential file",
       R"({"skelda_token":")" + QByteArray(pq::FileSecretStore::kMaxFileBytes, 'a') + R"("})",
       SecretResult::Status::Failed},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a path of its own ("0", "1", ...), so no case sees what an earlier one wrote.
    const QString file = dir.filePath(QString::number(n++));
    if (c.content.isEmpty()) {
      QDir().mkpath(file);
    } else {
      // Closed by its destructor at the end of this block, which flushes the content before the
      // store opens the same path.
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.content);
    }
    pq::FileSecretStore store(file);
    EXPECT_EQ(QCoro::waitFor(store.read("skelda_token")).status, c.read);
    const auto written = QCoro::waitFor(store.write("skelda_token", "abc"));
    // A folder cannot be replaced by a file, so that write must fail. Garbage and oversized
    // content do not block a write, even though reading them failed just before.
    EXPECT_EQ(written.isOk(), !c.content.isEmpty()) << qPrintable(written.error);
  }
}

TEST(FallbackSecretStore, ATokenLeftInTheFileMovesIntoAKeyringThatAnswers) {
  QTemporaryDir dir;
  const QString file = dir.filePath("session_token.json");
  // Seeds the file through a short-lived store, leaving the token where a session without a
  // keyring would have put it.
  ASSERT_TRUE(QCoro::waitFor(pq::FileSecretStore(file).write("skelda_token", "T")).isOk());

  auto keyring = std::make_unique<pq::MemorySecretStore>();
  // Taken before the move below. It stays valid because the fallback store owns the keyring until
  // the end of the test.
  auto *kr = keyring.get();
  pq::FallbackSecretStore store(std::move(keyring), std::make_unique<pq::FileSecretStore>(file));
  // This read does the move: it returns "T", and afterwards the keyring holds the token. The file
  // is gone because that was its last entry.
  EXPECT_EQ(QCoro::waitFor(store.read("skelda_token")).value, "T");
  EXPECT_EQ(kr->entries().value("skelda_token"), "T");
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(store.usingFallback());
}

TEST(FallbackSecretStore, RemoveClearsBothPlaces) {
  QTemporaryDir dir;
  const QString file = dir.filePath("session_token.json");
  ASSERT_TRUE(QCoro::waitFor(pq::FileSecretStore(file).write("skelda_token", "old")).isOk());
  auto keyring = std::make_unique<pq::MemorySecretStore>();
  // The two places hold different values, "new" here and "old" in the file. If remove cleared the
  // keyring alone, a later read could find "old" in the file and bring it back.
  keyring->entries().insert("skelda_token", "new");
  auto *kr = keyring.get();
  pq::FallbackSecretStore store(std::move(keyring), std::make_unique<pq::FileSecretStore>(file));
  EXPECT_TRUE(QCoro::waitFor(store.remove("skelda_token")).isOk());
  EXPECT_TRUE(kr->entries().isEmpty());
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace

namespace {

// The real qtkeychain path. Without a keyring (a headless machine) it must
// fail quickly and the file must take over; with one, the secret must make
// the round trip. A test-only service name keeps a real keyring clean.
TEST(KeychainSecretStore, WorksOrFailsFastAndTheFallbackTakesOver) {
  QTemporaryDir dir;
  // The process id keeps test runs that happen at the same time from sharing a keyring entry.
  const QString service = "pelloq-test-" + QString::number(QCoreApplication::applicationPid());
  const QString file = dir.filePath("session_token.json");
  // Must exist before the first store call, or the message about the missing keyring would not be
  // captured.
  pqtest::LogCapture log;
  QElapsedTimer clock;
  clock.start();
  pq::FallbackSecretStore store(
      std::make_unique<pq::KeychainSecretStore>(service, std::chrono::seconds(10)),
      std::make_unique<pq::FileSecretStore>(file));
  ASSERT_TRUE(QCoro::waitFor(store.write("skelda_token", "kc-secret")).isOk());
  // Half of the 10 s timeout given to the keychain store, so a write that merely sat out the
  // timeout fails here.
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(QCoro::waitFor(store.read("skelda_token")).value, "kc-secret");
  // Set when the test runs inside a session with an unlocked keyring.
  if (qEnvironmentVariableIsSet("PELLOQ_EXPECT_KEYRING")) {
    // Without the variable both outcomes are accepted, and the branches below check the one that
    // happened.
    EXPECT_FALSE(store.usingFallback());
  }
  if (store.usingFallback()) {
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(log.contains("system keyring unavailable"));
  } else {
    EXPECT_FALSE(QFile::exists(file));
  }
  // Also cleans up: with a real keyring, the entry would otherwise outlive the test.
  EXPECT_TRUE(QCoro::waitFor(store.remove("skelda_token")).isOk());
  EXPECT_EQ(QCoro::waitFor(store.read("skelda_token")).status, SecretResult::Status::NotFound);
  for (const auto &line : log.lines()) EXPECT_FALSE(line.contains("kc-secret"));
}

}  // namespace

namespace {

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
 public:
  // A null value unsets the variable, while an empty but non-null one sets it to an empty string.
  void set(const char *name, const QByteArray &value) {
    // Saved before the change. The name is kept as a pointer, so it must outlive this object, as a
    // string literal does.
    _saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~ScopedEnv() {
    // Undone in reverse, so a name set twice ends at its first value: from 1, set to 2 and then 3,
    // the saved values are 1 and 2, and restoring 2 and then 1 ends at 1.
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
      if (it->wasSet)
        qputenv(it->name, it->value);
      else
        qunsetenv(it->name);
    }
  }

 private:
  struct Saved {
    const char *name;
    QByteArray value;
    // Tells a variable that was set but empty from one that was not set at all.
    bool wasSet;
  };
  std::vector<Saved> _saved;
};

}  // namespace

TEST(KeychainSecretStore, WithoutASessionBusFailsAtOnceInsteadOfWaitingForTheKeyring) {
  // An X display with no session bus is where libdbus would try to launch a
  // bus and hang; the store must not even try.
  QTemporaryDir runtime;
  // Declared after the folder, so it is destroyed first and the old XDG_RUNTIME_DIR is back before
  // the folder is deleted.
  ScopedEnv env;
  env.set("DBUS_SESSION_BUS_ADDRESS", QByteArray());
  // A fresh, empty folder, so no bus socket can be found there either.
  env.set("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  env.set("DISPLAY", ":99");
  pq::KeychainSecretStore store(QStringLiteral("pelloq-test"), std::chrono::seconds(30));
  const auto result = QCoro::waitFor(store.write(QStringLiteral("k"), QStringLiteral("v")));
  EXPECT_EQ(result.status, pq::SecretResult::Status::Failed);
  // The exact text shows that the bus check ended the call, not the 30 s timeout.
  EXPECT_EQ(result.error, QStringLiteral("no session bus"));
}
