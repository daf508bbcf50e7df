#pragma once

#include "server/marketdata/bar_file.h"
#include "server/marketdata/names_file.h"

#include <QHash>
#include <QString>

#include <vector>

namespace pqs {

// The files of one code, at most one per period.
struct CodeFiles {
  QString code;  // server form: "sh600519", "qh:shfe:rb2705"
  std::vector<BarFile> files;

  const BarFile *period(int seconds) const;
};

// The index of a trader's market data folder: names and paths only, with the
// time of each file's last bar. 通达信 files are found where an installation
// keeps them (vipdoc/sh|sz|bj/lday/*.day, …/minline/*.lc1, …/fzline/*.lc5,
// below the folder or with the folder being vipdoc itself, or directly in
// the folder); CSV exports (CODE_PERIOD.csv) and names.csv sit directly in
// the folder. A symbolic link is followed only while it stays inside the
// folder. Every file that cannot be used is logged and left out.
class MarketFolder {
 public:
  static MarketFolder scan(const QString &dir);

  bool ok() const { return _error.isEmpty(); }
  QString error() const { return _error; }
  QString root() const { return _root; }
  const std::vector<CodeFiles> &codes() const { return _codes; }  // by code
  const std::vector<NameEntry> &names() const { return _names; }

  static constexpr qint64 kMaxNamesBytes = 16LL << 20;
  // A folder with more entries than this is not a market's.
  static constexpr int kMaxEntries = 200000;
  // Files whose last records are read at once while indexing.
  static constexpr unsigned kReadThreads = 8;

 private:
  // Calls `each` with the name and type (a dirent d_type) of every entry.
  template <class Each>
  void _list(const QString &dir, const QString &shown, Each each);
  void _scanMarketDir(const QString &dir, const QString &shown);
  void _scanTdxDir(const QString &dir, const QString &shown);
  void _scanRoot();
  // Notes a 通达信 or CSV file of the folder's own listing or a vipdoc
  // folder; its last records are read by _readLastTimes.
  void _indexFile(const QString &path, const QString &shown, const QString &name);
  void _readLastTimes();
  void _readNames();
  void _add(const QString &code, BarFile file);
  // The resolved path of an entry of a folder already inside the root, or
  // empty (logged unless `quiet`) when it is a link out of the root, a loop,
  // or not of the kind wanted.
  QString _resolve(const QString &dir, const QString &name, const QString &shown,
                   bool wantDirectory, unsigned char type, bool quiet = false);

  QString _root;
  QString _error;
  std::vector<CodeFiles> _codes;
  std::vector<NameEntry> _names;
  QString _namesPath;
  // While scanning.
  struct Pending {
    QString code;
    BarFile file;
    QString error;
  };
  std::vector<Pending> _pending;
  QHash<QString, qsizetype> _byCode;
};

}  // namespace pqs
