// The client's data folder and everything in it are for its owner only.
#include "storage_fixture.h"

#include "core/storage/private_files.h"
#include "core/storage/storage_service.h"
#include "wire/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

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
  ASSERT_TRUE(pq::logToFile(fresh + QStringLiteral("/logs/pelloq.log")));
  pq::logLine(QStringLiteral("[App] test"));
  EXPECT_EQ(modeOf(fresh + QStringLiteral("/logs")), 0700);
  EXPECT_EQ(modeOf(fresh + QStringLiteral("/logs/pelloq.log")), 0600);
  pq::StorageService::close();
  QCoro::waitFor(pq::StorageService::init(fresh, std::make_unique<pq::MemorySecretStore>()));
  pq::StorageService::set(QStringLiteral("last_phone"), QStringLiteral("13800000000"));
  pq::StorageService::flush();
  EXPECT_EQ(modeOf(fresh), 0700);
  EXPECT_EQ(modeOf(fresh + QStringLiteral("/preferences.json")), 0600);
  pq::StorageService::close();
}

}  // namespace
