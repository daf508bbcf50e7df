#pragma once

#include <QLatin1String>
#include <QString>

namespace pq {

// Both come from the project's version in the top CMakeLists.txt.
extern const QLatin1String kAppVersion;
extern const QLatin1String kAppBuildNumber;
// What `PROGRAM --version` prints: "PROGRAM 2.5.1 (build 24)".
QString versionLine(const QString &program);
// The protocol the client speaks; the control channel compares it with the server's.
inline constexpr QLatin1String kProtocolVersion("25.6.23");

// Order of kAppVersion relative to `version`: 1 when the app is newer, -1 when
// older, 0 when equal. Dotted parts compare as integers (missing or
// unreadable parts as 0), so "2.5.1.0" equals "2.5.1" and "2.10" is newer.
int compareVersion(const QString &version);
// Same, with any version in place of the app's.
int compareVersions(const QString &a, const QString &b);

// Replaces every literal backslash-u escape with four hex digits by that
// UTF-16 code unit; anything else stays as it is.
QString decodeUnicode(const QString &s);

}  // namespace pq
