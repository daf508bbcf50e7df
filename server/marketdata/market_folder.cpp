#include "server/marketdata/market_folder.h"

#include "server/marketdata/market_code.h"

#include <QFile>
#include <QRegularExpression>

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pqs {
namespace {

// Resolves every link of `path`; empty with `error` (an errno) set when that fails.
QString realPath(const QString &path, int *error) {
  char resolved[PATH_MAX];
  if (::realpath(QFile::encodeName(path).constData(), resolved)) return QFile::decodeName(resolved);
  *error = errno;
  return {};
}

const QRegularExpression &tdxName() {
  static const QRegularExpression re(QStringLiteral("^((sh|sz|bj)\\d{6})\\.(day|lc1|lc5)$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

const QRegularExpression &csvName() {
  static const QRegularExpression re(QStringLiteral("^(.+)_([0-9a-z]+)\\.csv$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

int csvPeriod(const QString &name) {
  static const QHash<QString, int> periods{{QStringLiteral("15s"), 15},
                                           {QStringLiteral("1m"), 60},
                                           {QStringLiteral("5m"), 300},
                                           {QStringLiteral("30m"), 1800},
                                           {QStringLiteral("1d"), 86400}};
  return periods.value(name.toLower(), 0);
}

bool isTdx(const BarFile &f) {
  return f.format != BarFile::Format::Csv;
}

}  // namespace

const BarFile *CodeFiles::period(int seconds) const {
  for (const BarFile &f : files)
    if (f.periodSeconds == seconds) return &f;
  return nullptr;
}

template <class Each>
void MarketFolder::_list(const QString &dir, const QString &shown, Each each) {
  DIR *d = ::opendir(QFile::encodeName(dir).constData());
  if (!d) {
    logMarketFile(shown, QStringLiteral("cannot be read (%1), skipped")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  int entries = 0;
  while (const dirent *e = ::readdir(d)) {
    const QString name = QFile::decodeName(e->d_name);
    if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
    if (++entries > kMaxEntries) {
      logMarketFile(shown,
                    QStringLiteral("more than %1 entries, the rest not indexed").arg(kMaxEntries));
      break;
    }
    each(name, e->d_type);
  }
  ::closedir(d);
}

QString MarketFolder::_resolve(const QString &dir, const QString &name, const QString &shown,
                               bool wantDirectory, unsigned char type, bool quiet) {
  const QString path = dir + QLatin1Char('/') + name;
  // `dir` is resolved and inside the root, so a plain entry of it is too.
  if (type == DT_REG && !wantDirectory) return path;
  if (type == DT_DIR && wantDirectory) return path;
  if (type != DT_LNK && type != DT_UNKNOWN) {
    if (!quiet) logMarketFile(shown, QStringLiteral("not a regular file, skipped"));
    return {};
  }
  int error = 0;
  const QString resolved = realPath(path, &error);
  if (resolved.isEmpty()) {
    // A folder of the layout that is not there is no problem.
    if (quiet && error == ENOENT) return {};
    logMarketFile(shown, (error == ELOOP    ? QStringLiteral("a symbolic link that loops")
                          : error == ENOENT ? QStringLiteral("a symbolic link to nothing")
                                            : QString::fromLocal8Bit(std::strerror(error))) +
                             QStringLiteral(", skipped"));
    return {};
  }
  if (resolved != _root && !resolved.startsWith(_root + QLatin1Char('/'))) {
    logMarketFile(shown, QStringLiteral("a symbolic link that leaves the folder, skipped"));
    return {};
  }
  struct stat st {};
  if (::stat(QFile::encodeName(resolved).constData(), &st) != 0 ||
      (wantDirectory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
    if (!quiet)
      logMarketFile(shown, wantDirectory ? QStringLiteral("not a folder, skipped")
                                         : QStringLiteral("not a regular file, skipped"));
    return {};
  }
  return resolved;
}

MarketFolder MarketFolder::scan(const QString &dir) {
  MarketFolder f;
  int error = 0;
  f._root = realPath(dir, &error);
  struct stat st {};
  if (f._root.isEmpty() || ::stat(QFile::encodeName(f._root).constData(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    f._error =
        QStringLiteral("--market-data %1 is no folder%2")
            .arg(dir,
                 error ? QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error)))
                       : QString());
    return f;
  }
  const QString vipdoc = f._resolve(f._root, QStringLiteral("vipdoc"), QStringLiteral("vipdoc"),
                                    true, DT_UNKNOWN, true);
  if (!vipdoc.isEmpty())
    f._scanMarketDir(vipdoc, QStringLiteral("vipdoc/"));
  else
    f._scanMarketDir(f._root, QString());
  f._scanRoot();
  f._readLastTimes();
  f._readNames();
  std::sort(f._codes.begin(), f._codes.end(),
            [](const CodeFiles &a, const CodeFiles &b) { return a.code < b.code; });
  f._byCode.clear();
  return f;
}

void MarketFolder::_scanMarketDir(const QString &dir, const QString &shown) {
  for (const char *market : {"sh", "sz", "bj"}) {
    const QString m = QString::fromLatin1(market);
    const QString mdir = _resolve(dir, m, shown + m, true, DT_UNKNOWN, true);
    if (mdir.isEmpty()) continue;
    for (const char *kind : {"lday", "minline", "fzline"}) {
      const QString sub = QString::fromLatin1(kind);
      const QString shownSub = shown + m + QLatin1Char('/') + sub;
      const QString sdir = _resolve(mdir, sub, shownSub, true, DT_UNKNOWN, true);
      if (!sdir.isEmpty()) _scanTdxDir(sdir, shownSub);
    }
  }
}

void MarketFolder::_scanTdxDir(const QString &dir, const QString &shown) {
  // A file's name tells its period, whichever of the folders holds it.
  _list(dir, shown, [&](const QString &name, unsigned char type) {
    if (!tdxName().match(name).hasMatch()) return;
    const QString shownFile = shown + QLatin1Char('/') + name;
    const QString path = _resolve(dir, name, shownFile, false, type);
    if (!path.isEmpty()) _indexFile(path, shownFile, name);
  });
}

void MarketFolder::_scanRoot() {
  _list(_root, QStringLiteral("."), [&](const QString &name, unsigned char type) {
    const QString lower = name.toLower();
    if (lower == QLatin1String("names.csv")) {
      _namesPath = _resolve(_root, name, name, false, type);
      return;
    }
    if (!lower.endsWith(QLatin1String(".csv")) && !tdxName().match(name).hasMatch()) return;
    const QString path = _resolve(_root, name, name, false, type);
    if (!path.isEmpty()) _indexFile(path, name, name);
  });
}

void MarketFolder::_indexFile(const QString &path, const QString &shown, const QString &name) {
  Pending p;
  p.file.path = path;
  p.file.shown = shown;
  if (const auto m = tdxName().match(name); m.hasMatch()) {
    p.code = m.captured(1).toLower();
    const QString suffix = m.captured(3).toLower();
    p.file.format =
        suffix == QLatin1String("day") ? BarFile::Format::TdxDay : BarFile::Format::TdxMinute;
    p.file.periodSeconds = suffix == QLatin1String("day")   ? 86400
                           : suffix == QLatin1String("lc1") ? 60
                                                            : 300;
  } else {
    const auto c = csvName().match(name);
    p.code = c.hasMatch() ? marketcode::serverForm(c.captured(1)) : QString();
    if (p.code.isEmpty()) {
      logMarketFile(shown, QStringLiteral("not named CODE_PERIOD.csv, skipped"));
      return;
    }
    p.file.format = BarFile::Format::Csv;
    p.file.periodSeconds = csvPeriod(c.captured(2));
    if (p.file.periodSeconds == 0) {
      logMarketFile(
          shown,
          QStringLiteral("period %1 is none of 15s, 1m, 5m, 30m, 1d; skipped").arg(c.captured(2)));
      return;
    }
  }
  _pending.push_back(std::move(p));
}

void MarketFolder::_readLastTimes() {
  // Each file's last records are a read of their own: on a cold disk the
  // waits overlap.
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t k; (k = next++) < _pending.size();) {
      Pending &p = _pending[k];
      p.file.lastTime = readLastBarTime(p.file, &p.error);
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kReadThreads);
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads && t < _pending.size(); ++t) workers.emplace_back(work);
  work();
  for (std::thread &w : workers) w.join();
  for (Pending &p : _pending) {
    // A file whose last records are spoilt may still hold bars: loading tells.
    if (!p.error.isEmpty())
      logMarketFile(p.file.shown, p.error + QStringLiteral(", skipped"));
    else
      _add(p.code, std::move(p.file));
  }
  _pending.clear();
}

void MarketFolder::_add(const QString &code, BarFile file) {
  auto it = _byCode.constFind(code);
  if (it == _byCode.constEnd()) {
    it = _byCode.insert(code, qsizetype(_codes.size()));
    _codes.push_back(CodeFiles{code, {}});
  }
  CodeFiles &c = _codes[size_t(*it)];
  for (BarFile &held : c.files) {
    if (held.periodSeconds != file.periodSeconds) continue;
    // The terminal's own file is kept up to date; an export is a snapshot.
    if (!isTdx(held) && isTdx(file)) {
      logMarketFile(
          held.shown,
          QStringLiteral("%1 holds the same bars, this file is not read").arg(file.shown));
      held = std::move(file);
    } else {
      logMarketFile(
          file.shown,
          QStringLiteral("%1 holds the same bars, this file is not read").arg(held.shown));
    }
    return;
  }
  c.files.push_back(std::move(file));
}

void MarketFolder::_readNames() {
  if (_namesPath.isEmpty()) return;
  QFile file(_namesPath);
  if (!file.open(QIODevice::ReadOnly)) {
    logMarketFile(
        QStringLiteral("names.csv"),
        QStringLiteral("cannot be read (%1), codes keep their own names").arg(file.errorString()));
    return;
  }
  if (file.size() > kMaxNamesBytes)
    logMarketFile(QStringLiteral("names.csv"),
                  QStringLiteral("larger than %1 bytes, only its start read").arg(kMaxNamesBytes));
  QByteArray bytes = file.read(kMaxNamesBytes);
  // Only whole lines of a cut file.
  if (file.size() > kMaxNamesBytes) bytes.truncate(bytes.lastIndexOf('\n') + 1);
  int skipped = 0;
  _names = readNames(bytes, &skipped);
  if (skipped > 0)
    logMarketFile(
        QStringLiteral("names.csv"),
        QStringLiteral("%1 lines that name no code or no usable name skipped").arg(skipped));
}

}  // namespace pqs
