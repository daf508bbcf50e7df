#include "core/storage/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace pq {

bool preparePrivateFolder(const QString &path) {
  if (path.isEmpty() || !QDir().mkpath(path)) return false;
  QFile::setPermissions(path, kOwnerOnlyFolder);
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isSymLink()) continue;
    QFile::setPermissions(info.filePath(), info.isDir() ? kOwnerOnlyFolder : kOwnerOnlyFile);
  }
  return true;
}

}  // namespace pq
