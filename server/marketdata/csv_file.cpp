#include "server/marketdata/csv_file.h"

#include "server/marketdata/csv_format.h"

#include <QFile>

#include <algorithm>
#include <deque>
#include <functional>

namespace pqs::csv {
namespace {

constexpr qint64 kChunk = 256 << 10;
constexpr qsizetype kMaxLine = 4096;  // longer is no bar of any export
constexpr qint64 kEndBytes = 16 << 10;
constexpr qint64 kHugeBytes = 1LL << 30;

// Calls `take` with each line of [from, to) of `file`, from the last line
// backwards or from the first forwards, until it returns false or `budget`
// bytes are read; a line longer than kMaxLine reaches `take` empty of text
// but counted by `tooLong`. True when the whole range was read.
bool scanLines(QFile &file, qint64 from, qint64 to, bool backward, qint64 budget,
               const std::function<bool(QByteArrayView)> &take, int *tooLong) {
  QByteArray carry;  // the part of a line that continues beyond the chunk read
  bool overlong = false;
  qint64 done = 0;
  qint64 at = backward ? to : from;
  while (backward ? at > from : at < to) {
    if (done >= budget) return false;
    const qint64 n = std::min({kChunk, backward ? at - from : to - at, budget - done});
    const qint64 start = backward ? at - n : at;
    if (!file.seek(start)) return false;
    QByteArray chunk = file.read(n);
    if (chunk.size() != n) return false;
    done += n;
    at = backward ? start : start + n;
    const bool last = backward ? at <= from : at >= to;
    QByteArray text = backward ? chunk + carry : carry + chunk;
    carry.clear();
    // Whole lines of `text`; the one cut by the chunk's edge waits in `carry`.
    QByteArrayView v(text);
    std::vector<QByteArrayView> lines;
    if (backward) {
      qsizetype end = v.size();
      for (qsizetype i = v.size() - 1; i >= 0; --i)
        if (v[i] == '\n') {
          lines.push_back(v.sliced(i + 1, end - i - 1));
          end = i;
        }
      if (last)
        lines.push_back(v.first(end));
      else
        carry = text.first(end);
    } else {
      qsizetype begin = 0;
      for (qsizetype i = 0; i < v.size(); ++i)
        if (v[i] == '\n') {
          lines.push_back(v.sliced(begin, i - begin));
          begin = i + 1;
        }
      if (last)
        lines.push_back(v.sliced(begin));
      else
        carry = text.sliced(begin);
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // The first whole line after an overlong one ends it.
      if (overlong) {
        overlong = false;
        ++*tooLong;
        continue;
      }
      if (lines[k].size() > kMaxLine) {
        ++*tooLong;
        continue;
      }
      if (!take(lines[k])) return false;
    }
    if (carry.size() > kMaxLine) {
      carry.clear();
      overlong = true;
    }
  }
  if (overlong) ++*tooLong;
  return true;
}

struct Opened {
  QFile file;
  Layout layout;
  qint64 dataStart = 0;  // after the header line
  explicit Opened(const QString &path) : file(path) {}
};

// Opens an export and reads its header; false with `error` set otherwise.
bool openExport(Opened &o, QString *error) {
  if (!o.file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot be read (%1)").arg(o.file.errorString());
    return false;
  }
  if (o.file.size() == 0) {
    *error = QStringLiteral("empty");
    return false;
  }
  const QByteArray head = o.file.read(kMaxLine + 1);
  const qsizetype newline = head.indexOf('\n');
  const QByteArray headerBytes = newline < 0 ? head : head.first(newline);
  if (newline < 0 && head.size() > kMaxLine) {
    *error = QStringLiteral("no header line");
    return false;
  }
  const QString header = decodeText(headerBytes).trimmed();
  const auto layout = layoutOf(header);
  if (!layout) {
    *error = QStringLiteral("unknown header \"%1\"").arg(header.left(80));
    return false;
  }
  o.layout = *layout;
  o.dataStart = newline < 0 ? o.file.size() : newline + 1;
  return true;
}

// The first usable bar of [from, to) read forwards, or backwards; -1 none.
qint64 endBarTime(Opened &o, bool daily, bool backward) {
  const qint64 size = o.file.size();
  const qint64 from = backward ? std::max(o.dataStart, size - kEndBytes) : o.dataStart;
  const qint64 to = backward ? size : std::min(size, o.dataStart + kEndBytes);
  qint64 found = -1;
  int ignoredLong = 0;
  BarProblems ignored;
  scanLines(
      o.file, from, to, backward, kEndBytes,
      [&](QByteArrayView line) {
        FileBar b;
        if (!readBar(o.layout, line, daily, &b, ignored)) return true;
        found = b.time;
        return false;
      },
      &ignoredLong);
  return found;
}

}  // namespace

WindowRead readFile(const QString &path, bool daily, const ReadWindow &window) {
  WindowRead out;
  Opened o(path);
  if (!openExport(o, &out.error)) return out;
  out.fileBytes = o.file.size();
  if (out.fileBytes > kHugeBytes)
    out.note = QStringLiteral(
                   "%1 bytes, far more than a market file holds: only its lines "
                   "around the market time read")
                   .arg(out.fileBytes);
  const qint64 first = endBarTime(o, daily, false), last = endBarTime(o, daily, true);
  // Exports list the oldest bar first or the newest: read from the newest.
  const bool newestFirst = first >= 0 && last >= 0 && first > last;
  std::vector<FileBar> older;  // at or before `until`, newest first
  std::deque<FileBar> later;   // after it: the oldest `after` of them, oldest first
  const bool whole = scanLines(
      o.file, o.dataStart, out.fileBytes, !newestFirst, kMaxScanBytes,
      [&](QByteArrayView line) {
        FileBar b;
        if (!readBar(o.layout, line, daily, &b, out.problems)) return true;
        if (b.time > window.until) {
          later.push_front(b);
          if (int(later.size()) > window.after) later.pop_back();
          return true;
        }
        older.push_back(b);
        return int(older.size()) < window.before;
      },
      &out.problems.badLines);
  out.cutAtStart = !whole;
  out.bars.reserve(older.size() + later.size());
  out.bars.assign(older.rbegin(), older.rend());
  out.bars.insert(out.bars.end(), later.begin(), later.end());
  tidyBars(out.bars, out.problems);
  return out;
}

qint64 lastTime(const QString &path, bool daily, QString *error) {
  Opened o(path);
  if (!openExport(o, error)) return -1;
  const qint64 first = endBarTime(o, daily, false), last = endBarTime(o, daily, true);
  return std::max(first, last);
}

}  // namespace pqs::csv
