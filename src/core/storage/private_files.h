#pragma once

#include <QFileDevice>
#include <QString>

namespace pq {

// The client's data folder holds the session fallback, the last phone and
// logs: nobody but its owner may read any of it.
inline constexpr QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates `path` owner-only (0700) when missing, and makes what is already
// in it owner-only: folders 0700, files 0600 (an older version left them
// readable by others). Links are left alone. False when it cannot be created.
bool preparePrivateFolder(const QString &path);

// True (and logged) when a symbolic link stands where the client keeps one of
// its own files: readers then take the file as missing, and writers replace
// the link with a regular file, so nothing outside is read or written.
bool isPlantedLink(const QString &path);

}  // namespace pq
