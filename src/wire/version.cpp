#include "wire/version.h"

#include "build_info.h"

#include <QStringList>

namespace pq {

constexpr QLatin1String kAppVersion(PELLOQ_APP_VERSION);
constexpr QLatin1String kAppBuildNumber(PELLOQ_BUILD_NUMBER);

namespace {

qint64 versionPart(const QStringList &parts, qsizetype i) {
  if (i >= parts.size()) return 0;
  bool ok = false;
  // The whole part has to read as a number: "5-beta" gives 0, not 5, so "2.5-beta" ranks below
  // "2.1".
  const qint64 n = parts[i].toLongLong(&ok, 10);
  return ok ? n : 0;
}

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

}  // namespace

QString versionLine(const QString &program) {
  return QStringLiteral("%1 %2 (build %3)").arg(program, kAppVersion, kAppBuildNumber);
}

int compareVersions(const QString &a, const QString &b) {
  const QStringList pa = a.split(QLatin1Char('.'));
  const QStringList pb = b.split(QLatin1Char('.'));
  const qsizetype n = qMax(pa.size(), pb.size());
  for (qsizetype i = 0; i < n; ++i) {
    const qint64 x = versionPart(pa, i);
    const qint64 y = versionPart(pb, i);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

int compareVersion(const QString &version) {
  return compareVersions(kAppVersion, version);
}

QString decodeUnicode(const QString &s) {
  if (!s.contains(QLatin1String("\\u"))) return s;
  QString out;
  out.reserve(s.size());
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    // i + 6 <= n keeps the four digit reads inside the string; a shorter tail is copied as it
    // stands.
    if (s[i] == QLatin1Char('\\') && i + 6 <= n && s[i + 1] == QLatin1Char('u')) {
      int value = 0;
      bool hex = true;
      for (qsizetype k = 0; k < 4 && hex; ++k) {
        const int d = hexDigit(s[i + 2 + k]);
        hex = d >= 0;
        value = value * 16 + d;
      }
      if (hex) {
        out += QChar(char16_t(value));
        // Five here plus the loop's own step pass all six characters of the escape.
        i += 5;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace pq
