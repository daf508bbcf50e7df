#include "server/marketdata/csv_format.h"

#include <QStringDecoder>

#include <array>
#include <charconv>
#include <cmath>

namespace pqs::csv {
namespace {

constexpr int kMaxFields = 48;

// The header names each column may have, compared without case, blanks,
// quotes or a unit in brackets ("成交量(手)").
const char *const kDateNames[] = {"日期",     "date",      "trade_date", "交易日期",  "datetime",
                                  "日期时间", "timestamp", "day",        "trade_time"};
const char *const kTimeNames[] = {"时间", "time", "交易时间"};
const char *const kOpenNames[] = {"开盘", "开盘价", "open", "今开"};
const char *const kHighNames[] = {"最高", "最高价", "high"};
const char *const kLowNames[] = {"最低", "最低价", "low"};
const char *const kCloseNames[] = {"收盘", "收盘价", "close"};
const char *const kVolumeNames[] = {"成交量", "volume", "vol"};
const char *const kAmountNames[] = {"成交额", "成交金额", "amount", "turnover", "money"};

QString headerKey(QString name) {
  for (const QChar open : {QChar('('), QChar(0xFF08), QChar('[')})
    if (const qsizetype at = name.indexOf(open); at > 0) name.truncate(at);
  name.remove(QLatin1Char('"')).remove(QChar(0xFEFF));
  return name.trimmed().toLower();
}

template <std::size_t N>
bool named(const QString &key, const char *const (&names)[N]) {
  for (const char *n : names)
    if (key == QString::fromUtf8(n)) return true;
  return false;
}

char separatorOf(const QString &header) {
  char best = ',';
  qsizetype most = -1;
  for (const char c : {',', '\t', ';'})
    if (const qsizetype n = header.count(QLatin1Char(c)); n > most) {
      most = n;
      best = c;
    }
  return best;
}

// Splits a line at the separator; a field in double quotes may hold it.
int splitFields(QByteArrayView line, char separator,
                std::array<QByteArrayView, kMaxFields> &fields) {
  int n = 0;
  qsizetype i = 0;
  while (n < kMaxFields) {
    qsizetype start = i, end;
    if (i < line.size() && line[i] == '"') {
      start = ++i;
      while (i < line.size() && line[i] != '"') ++i;
      end = i;
      while (i < line.size() && line[i] != separator) ++i;
    } else {
      while (i < line.size() && line[i] != separator) ++i;
      end = i;
    }
    fields[size_t(n++)] = line.sliced(start, end - start);
    if (i >= line.size()) break;
    ++i;
  }
  return n;
}

QByteArrayView trimmed(QByteArrayView v) {
  while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\r' || v.front() == '\t'))
    v = v.sliced(1);
  while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\r' || v.back() == '\t')) v.chop(1);
  return v;
}

// A number, allowing thousands separators; NaN when the field holds none.
double numberOf(QByteArrayView field) {
  field = trimmed(field);
  char buffer[64] = {};
  qsizetype n = 0;
  for (const char c : field) {
    if (c == ',') continue;
    if (n == qsizetype(sizeof buffer)) return NAN;
    buffer[n++] = c;
  }
  double v = NAN;
  const auto [end, ec] = std::from_chars(buffer, buffer + n, v);
  if (ec != std::errc() || end != buffer + n || n == 0) return NAN;
  return v;
}

// Digits at `at`, exactly `n` of them; -1 when they are not.
int digits(QByteArrayView s, qsizetype at, int n) {
  if (at + n > s.size()) return -1;
  int v = 0;
  for (int k = 0; k < n; ++k) {
    const char c = s[at + k];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// One or two digits at `at`; advances `at`.
int shortNumber(QByteArrayView s, qsizetype &at) {
  int v = -1;
  for (int k = 0; k < 2 && at < s.size() && s[at] >= '0' && s[at] <= '9'; ++k, ++at)
    v = (v < 0 ? 0 : v * 10) + (s[at] - '0');
  return v;
}

bool allDigits(QByteArrayView s) {
  if (s.isEmpty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A time of day as seconds: 09:35:00, 9:35, 09:35:00.000, 0935 or 093500;
// -1 when it is none.
int timeOfDay(QByteArrayView t) {
  t = trimmed(t);
  if (allDigits(t) && (t.size() == 3 || t.size() == 4)) {
    const int v = digits(t, 0, int(t.size()));
    return v % 100 < 60 ? (v / 100) * 3600 + (v % 100) * 60 : -1;
  }
  if (allDigits(t) && t.size() == 6) {
    const int h = digits(t, 0, 2), m = digits(t, 2, 2), s = digits(t, 4, 2);
    return m < 60 && s < 60 ? h * 3600 + m * 60 + s : -1;
  }
  qsizetype at = 0;
  const int h = shortNumber(t, at);
  if (h < 0 || at >= t.size() || t[at] != ':') return -1;
  ++at;
  const int m = digits(t, at, 2);
  at += 2;
  int s = 0;
  if (at < t.size() && t[at] == ':') {
    s = digits(t, at + 1, 2);
    at += 3;
    if (at < t.size() && t[at] == '.') {
      ++at;
      while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    }
  }
  if (m < 0 || m >= 60 || s < 0 || s >= 60 || at != t.size()) return -1;
  return h * 3600 + m * 60 + s;
}

}  // namespace

std::optional<Layout> layoutOf(const QString &header) {
  Layout l;
  l.separator = separatorOf(header);
  const QStringList names = header.split(QLatin1Char(l.separator));
  for (int i = 0; i < int(names.size()); ++i) {
    const QString key = headerKey(names[i]);
    auto take = [&](int &slot, const auto &list) {
      if (slot < 0 && named(key, list)) slot = i;
    };
    take(l.date, kDateNames);
    take(l.time, kTimeNames);
    take(l.open, kOpenNames);
    take(l.high, kHighNames);
    take(l.low, kLowNames);
    take(l.close, kCloseNames);
    take(l.volume, kVolumeNames);
    take(l.amount, kAmountNames);
  }
  // A lone time column holds the whole stamp.
  if (l.date < 0) std::swap(l.date, l.time);
  if (l.date < 0 || l.open < 0 || l.high < 0 || l.low < 0 || l.close < 0) return std::nullopt;
  return l;
}

qint64 stampOf(QByteArrayView date, QByteArrayView time, bool daily) {
  date = trimmed(date);
  int y, mo, d;
  qsizetype at;
  QByteArrayView rest;
  if (allDigits(date.first(std::min<qsizetype>(8, date.size()))) && date.size() >= 8) {
    y = digits(date, 0, 4);
    mo = digits(date, 4, 2);
    d = digits(date, 6, 2);
    const QByteArrayView tail = date.sliced(8);
    // 20240102093500000, 20240102093500, 202401020935
    if (allDigits(tail) && (tail.size() == 9 || tail.size() == 6 || tail.size() == 4))
      rest = tail.first(tail.size() == 9 ? 6 : tail.size());
    else if (!tail.isEmpty() && (tail[0] == ' ' || tail[0] == 'T'))
      rest = tail.sliced(1);
    else if (!tail.isEmpty())
      return -1;
  } else {
    y = digits(date, 0, 4);
    at = 4;
    if (y < 0 || at >= date.size()) return -1;
    const char sep = date[at];
    if (sep != '-' && sep != '/' && sep != '.') return -1;
    ++at;
    mo = shortNumber(date, at);
    if (at >= date.size() || date[at] != sep) return -1;
    ++at;
    d = shortNumber(date, at);
    if (at < date.size()) {
      if (date[at] != ' ' && date[at] != 'T') return -1;
      rest = date.sliced(at + 1);
    }
  }
  if (y < 0 || mo < 0 || d < 0) return -1;
  if (!time.isEmpty() && !trimmed(time).isEmpty()) {
    if (!trimmed(rest).isEmpty()) return -1;  // a time twice
    rest = time;
  }
  const bool hasTime = !trimmed(rest).isEmpty();
  if (daily) {
    // The close's time may be written beside a daily bar's date; it must be one.
    if (hasTime && timeOfDay(rest) < 0) return -1;
    return filetime::of(y, mo, d);
  }
  if (!hasTime) return -1;
  const int seconds = timeOfDay(rest);
  return seconds < 0 ? -1 : filetime::of(y, mo, d, seconds);
}

bool readBar(const Layout &l, QByteArrayView line, bool daily, FileBar *bar,
             BarProblems &problems) {
  if (trimmed(line).isEmpty()) return false;
  std::array<QByteArrayView, kMaxFields> f;
  const int n = splitFields(line, l.separator, f);
  const auto field = [&](int i) { return i >= 0 && i < n ? f[size_t(i)] : QByteArrayView(); };
  const int needed = std::max({l.date, l.time, l.open, l.high, l.low, l.close});
  if (n <= needed) {
    ++problems.badLines;
    return false;
  }
  FileBar b;
  b.time = stampOf(field(l.date), field(l.time), daily);
  if (b.time < 0) {
    ++problems.badTime;
    return false;
  }
  b.open = numberOf(field(l.open));
  b.high = numberOf(field(l.high));
  b.low = numberOf(field(l.low));
  b.close = numberOf(field(l.close));
  // A missing volume or turnover column is none, an unreadable value is wrong.
  b.volume = l.volume >= 0 && l.volume < n ? numberOf(field(l.volume)) : 0;
  b.amount = l.amount >= 0 && l.amount < n ? numberOf(field(l.amount)) : 0;
  if (!acceptBar(b, problems)) return false;
  *bar = b;
  return true;
}

QString decodeText(QByteArrayView bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  QStringDecoder gbk("GBK");
  if (!gbk.isValid()) return text;
  return gbk.decode(bytes);
}

}  // namespace pqs::csv
