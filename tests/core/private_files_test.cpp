// The client's data folder and everything in it are for its owner only.
#include "storage_fixture.h"

#include "core/storage/file_secret_store.h"
#include "core/storage/private_files.h"
#include "core/storage/storage_service.h"
#include "wire/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <functional>

namespace {

// Returns the permission bits alone, such as 0600, without the file type. A failed stat gives -1,
// which equals no mode, so a missing file fails the comparison instead of passing by chance. stat
// follows links, so for a link this reports the mode of its target.
int modeOf(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

TEST(PrivateFiles, AnOpenFolderIsTightenedAndNewFilesAreOwnerOnly) {
  QTemporaryDir tmp;
  const QString data = tmp.filePath(QStringLiteral("pelloq"));
  // As an earlier version left it: readable by everyone.
  ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/logs")));
  QFile old(data + QStringLiteral("/preferences.json"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("{}");
  old.close();
  ::chmod(QFile::encodeName(data).constData(), 0755);
  ::chmod(QFile::encodeName(data + QStringLiteral("/logs")).constData(), 0755);
  ::chmod(QFile::encodeName(old.fileName()).constData(), 0644);

  ASSERT_TRUE(pq::preparePrivateFolder(data));
  EXPECT_EQ(modeOf(data), 0700);
  EXPECT_EQ(modeOf(data + QStringLiteral("/logs")), 0700);
  EXPECT_EQ(modeOf(old.fileName()), 0600);

  // What the client writes from then on.
  const QString fresh = tmp.filePath(QStringLiteral("fresh"));
  // Nothing has created this folder yet: the call has to make it and the logs folder inside it as
  // well as the file.
  ASSERT_TRUE(pq::logToFile(fresh + QStringLiteral("/logs/pelloq.log")));
  pq::logLine(QStringLiteral("[App] test"));
  EXPECT_EQ(modeOf(fresh + QStringLiteral("/logs")), 0700);
  EXPECT_EQ(modeOf(fresh + QStringLiteral("/logs/pelloq.log")), 0600);
  // The service is static and shared by the tests in this program, so it is closed first to keep
  // out whatever an earlier one left open.
  pq::StorageService::close();
  QCoro::waitFor(pq::StorageService::init(fresh, std::make_unique<pq::MemorySecretStore>()));
  pq::StorageService::set(QStringLiteral("last_phone"), QStringLiteral("13800000000"));
  // The task from set() is not awaited, so its write may still be pending; flush() puts it on disk
  // before the mode is read.
  pq::StorageService::flush();
  EXPECT_EQ(modeOf(fresh), 0700);
  EXPECT_EQ(modeOf(fresh + QStringLiteral("/preferences.json")), 0600);
  pq::StorageService::close();
}

// A link planted where the client keeps a file of its own is neither read
// nor written through: a regular owner-only file takes its place and the
// link's target keeps its content and mode.
TEST(PrivateFiles, ALinkInPlaceOfAFileTheClientWritesIsReplacedAndItsTargetLeftAlone) {
  const struct {
    const char *name;
    const char *file;  // in the data folder
    // Runs the client's own write path for this file. A failed ASSERT inside leaves only the
    // lambda, so the checks after the call still run.
    std::function<void(const QString &data)> write;
    const char *written;  // found in the new file
  } cases[] = {
      {"log", "logs/pelloq.log",
       [](const QString &data) {
         ASSERT_TRUE(pq::logToFile(data + QStringLiteral("/logs/pelloq.log")));
         pq::logLine(QStringLiteral("[App] after the link"));
       },
       "[App] after the link"},
      {"preferences", "preferences.json",
       [](const QString &data) {
         pq::StorageService::close();
         QCoro::waitFor(pq::StorageService::init(data, std::make_unique<pq::MemorySecretStore>()));
         // The target holds a last_phone of its own, so a value here would mean that the link had
         // been followed.
         EXPECT_FALSE(pq::StorageService::get<QString>(QStringLiteral("last_phone")));
         pq::StorageService::set(QStringLiteral("last_phone"), QStringLiteral("13800000000"));
         pq::StorageService::flush();
         pq::StorageService::close();
       },
       "13800000000"},
      {"session fallback", "session.json",
       [](const QString &data) {
         pq::FileSecretStore store(data + QStringLiteral("/session.json"));
         // Empty although the target has a token entry, which shows that it was not read through
         // the link.
         EXPECT_TRUE(QCoro::waitFor(store.read(QStringLiteral("token"))).value.isEmpty());
         EXPECT_TRUE(
             QCoro::waitFor(store.write(QStringLiteral("token"), QStringLiteral("t-1"))).isOk());
       },
       "t-1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(data + QStringLiteral("/logs"));
    const QString target = tmp.filePath(QStringLiteral("elsewhere.json"));
    {
      QFile f(target);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(R"({"last_phone":"13900000000","token":"theirs"})");
    }
    // Gives 0604, which differs from the owner-only 0600, so a mode change that went through the
    // link would show up in the last check.
    QFile::setPermissions(
        target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QString path = data + QLatin1Char('/') + QLatin1String(c.file);
    ASSERT_TRUE(QFile::link(target, path));

    c.write(data);

    // Checked before the mode, since modeOf() would look through a link that was still there.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(modeOf(path), 0600);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains(c.written));
    QFile untouched(target);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), QByteArray(R"({"last_phone":"13900000000","token":"theirs"})"));
    EXPECT_EQ(modeOf(target), 0604);
  }
}

TEST(PrivateFiles, TheLogIsRotatedAtItsLimitKeepingTwoOldFiles) {
  QTemporaryDir tmp;
  const QString log = tmp.filePath(QStringLiteral("logs/pelloq.log"));
  // A limit of 1000 bytes forces several rotations: about 6000 bytes are written and at most 3000
  // can remain in the three files.
  ASSERT_TRUE(pq::logToFile(log, 1000));
  // Each line is about 60 bytes with its time stamp: 100 lines fill six files.
  for (int i = 0; i < 100; ++i)
    pq::logLine(QStringLiteral("[App] line %1").arg(i, 3, 10, QLatin1Char('0')));

  for (const QString &name : {log, log + QStringLiteral(".1"), log + QStringLiteral(".2")}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_LE(QFileInfo(name).size(), 1000);
    EXPECT_EQ(modeOf(name), 0600);
  }
  // Rotation has to drop the oldest file rather than shift it on to a third number.
  EXPECT_FALSE(QFileInfo::exists(log + QStringLiteral(".3")));
  QFile newest(log);
  ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
  EXPECT_TRUE(newest.readAll().contains("[App] line 099"));
  QFile older(log + QStringLiteral(".1"));
  ASSERT_TRUE(older.open(QIODevice::ReadOnly));
  // The last line belongs to the current file alone; finding it here too would mean that rotation
  // had copied the log instead of moving it on.
  EXPECT_FALSE(older.readAll().contains("[App] line 099"));
}

}  // namespace
