#include "core/storage/atomic_file.h"

#include "core/storage/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace pq {

QString writeFileAtomically(const QString &path, std::string_view content,
                            std::optional<QFileDevice::Permissions> permissions) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QSaveFile would write through a link to its target: the link goes and a
  // regular file takes its place.
  if (isPlantedLink(path) && !QFile::remove(path))
    return QStringLiteral("cannot remove the link at %1").arg(QFileInfo(path).fileName());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // The rename in commit() keeps the temporary file's permissions.
  if (permissions && !file.setPermissions(*permissions)) {
    file.cancelWriting();
    return QStringLiteral("cannot set the permissions of %1").arg(QFileInfo(path).fileName());
  }
  const auto size = static_cast<qint64>(content.size());
  if (file.write(content.data(), size) != size) {
    file.cancelWriting();
    return file.errorString();
  }
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace pq
