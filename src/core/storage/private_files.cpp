/*
 * Restricts a folder tree to its owner and detects symbolic links standing at file paths.
 */
#include "core/storage/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "wire/log.h"

namespace pq {

bool preparePrivateFolder(const QString &path) {
  if (path.isEmpty() || !QDir().mkpath(path)) return false;
  // Permission changes are best effort: their results do not affect the return value.
  QFile::setPermissions(path, kOwnerOnlyFolder);
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    // setPermissions follows links, so without this skip it would change the mode of a target
    // outside the folder.
    if (info.isSymLink()) continue;
    QFile::setPermissions(info.filePath(), info.isDir() ? kOwnerOnlyFolder : kOwnerOnlyFile);
  }
  return true;
}

bool isPlantedLink(const QString &path) {
  if (!QFileInfo(path).isSymLink()) return false;
  logLine(QStringLiteral("[StorageService] 符号链接不予读写: ") + path);
  return true;
}

}  // namespace pq
