#include "server/marketdata/tdx_file.h"

#include <QFile>

#include <algorithm>

namespace pqs::tdx {
namespace {

// Record times probed at a time around a binary search's step.
constexpr int kProbe = 8;
// How many records a file of its kind may sensibly hold (decades of minutes);
// beyond it the log says the file is far too large.
constexpr qint64 kSensibleRecords = 40'000'000;

class RecordFile {
 public:
  explicit RecordFile(const QString &path) : _file(path) {}

  bool open(QString *error) {
    if (!_file.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("cannot be read (%1)").arg(_file.errorString());
      return false;
    }
    _bytes = _file.size();
    _count = _bytes / kRecordBytes;
    return true;
  }
  qint64 bytes() const { return _bytes; }
  qint64 count() const { return _count; }

  // Records [from, from + n).
  QByteArray read(qint64 from, qint64 n) {
    if (n <= 0 || !_file.seek(from * kRecordBytes)) return {};
    QByteArray out = _file.read(n * kRecordBytes);
    out.truncate(out.size() / kRecordBytes * kRecordBytes);
    return out;
  }

  // The time of record `i`, or of the first usable one after it within a few
  // records; -1 when none.
  qint64 timeNear(FileKind kind, qint64 i) {
    const QByteArray r = read(i, std::min<qint64>(kProbe, _count - i));
    for (qsizetype k = 0; k + kRecordBytes <= r.size(); k += kRecordBytes)
      if (const qint64 t = recordTime(kind, r.constData() + k); t >= 0) return t;
    return -1;
  }

  // The first record whose time lies after `until`, as far as a search over
  // records in time order finds it.
  qint64 firstAfter(FileKind kind, qint64 until) {
    const qint64 last = timeNear(kind, std::max<qint64>(0, _count - 1));
    if (last >= 0 && last <= until) return _count;
    qint64 lo = 0, hi = _count;
    while (lo < hi) {
      const qint64 mid = lo + (hi - lo) / 2;
      const qint64 t = timeNear(kind, mid);
      if (t >= 0 && t <= until)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

 private:
  QFile _file;
  qint64 _bytes = 0;
  qint64 _count = 0;
};

QString emptiness(const RecordFile &file) {
  return file.bytes() == 0 ? QStringLiteral("empty") : QStringLiteral("shorter than one record");
}

}  // namespace

WindowRead readFile(const QString &path, FileKind kind, const ReadWindow &window) {
  WindowRead out;
  RecordFile file(path);
  if (!file.open(&out.error)) return out;
  out.fileBytes = file.bytes();
  out.problems.trailingBytes = file.bytes() % kRecordBytes;
  if (file.count() == 0) {
    out.error = emptiness(file);
    return out;
  }
  if (file.count() > kSensibleRecords)
    out.note = QStringLiteral(
                   "%1 bytes, far more than a market file holds: only its records "
                   "around the market time read")
                   .arg(file.bytes());
  const qint64 split = file.firstAfter(kind, window.until);
  const qint64 from = std::max<qint64>(0, split - window.before);
  const qint64 to = std::min<qint64>(file.count(), split + window.after);
  out.cutAtStart = from > 0;
  const QByteArray records = file.read(from, to - from);
  const qsizetype n = records.size() / kRecordBytes;
  PriceForm form = PriceForm::Float;
  if (kind == FileKind::Minute) {
    form = detectPriceForm(records.constData(), n);
    const QString read = form == PriceForm::Float ? QStringLiteral("prices read as float32")
                                                  : QStringLiteral("prices read as integers × 100");
    out.note = out.note.isEmpty() ? read : out.note + QStringLiteral("; ") + read;
  }
  decodeRecords(kind, form, records.constData(), n, out.bars, out.problems);
  tidyBars(out.bars, out.problems);
  // A file out of order defeats the search: what it put before the split
  // may lie after the time, and only the first `after` of those are asked for.
  const auto later = std::partition_point(out.bars.begin(), out.bars.end(),
                                          [&](const FileBar &b) { return b.time <= window.until; });
  if (out.bars.end() - later > window.after) out.bars.erase(later + window.after, out.bars.end());
  if (n < to - from)
    out.note += QStringLiteral("; reading stopped after %1 of %2 records").arg(n).arg(to - from);
  return out;
}

qint64 lastTime(const QString &path, FileKind kind, QString *error) {
  RecordFile file(path);
  if (!file.open(error)) return -1;
  const qint64 n = std::min<qint64>(kProbe, file.count());
  const QByteArray records = file.read(file.count() - n, n);
  const qsizetype got = records.size() / kRecordBytes;
  std::vector<FileBar> bars;
  BarProblems ignored;
  decodeRecords(
      kind, kind == FileKind::Minute ? detectPriceForm(records.constData(), got) : PriceForm::Float,
      records.constData(), got, bars, ignored);
  qint64 latest = -1;
  for (const FileBar &b : bars) latest = std::max(latest, b.time);
  if (file.count() == 0) *error = emptiness(file);
  return latest;
}

}  // namespace pqs::tdx
