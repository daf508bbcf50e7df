/*
 * Converts between timestamp text, UTC seconds and local calendar fields with integer arithmetic.
 * Parsing walks the text with Cursor, turns the fields into a wall-clock count of seconds, and
 * subtracts either the written zone or the local offset. Formatting goes the other way: it adds
 * the local offset, then splits the sum into a day number and the seconds within that day.
 */
#include "chart/chart_time.h"

#include <QDateTime>

#include <array>
#include <climits>
#include <cstdint>
#include <ctime>

namespace pq {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first: -1 gives era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0 and 1 April gives 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of daysFromCivil, with the same March-based years; day 0 gives 1970-01-01.
constexpr Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February get back the year that the March-based count took from them.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  // Steps down when a remainder is left and the signs differ: -1 / 86400 gives -1, so a second
  // before 1970 falls on the day before.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool isLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; parseChartTime tests that first.
unsigned daysInMonth(std::int64_t y, unsigned m) {
  static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The local zone's offset from UTC at an instant, straight from the C
// library (QDateTime takes tens of microseconds for the same answer).
int zoneOffsetAt(std::int64_t utcSeconds) {
#if defined(Q_OS_UNIX)
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm parts{};
  if (localtime_r(&t, &parts) != nullptr) return static_cast<int>(parts.tm_gmtoff);
#endif
  return QDateTime::fromSecsSinceEpoch(utcSeconds).offsetFromUtc();
}

// The offset remembered per UTC day: a zone that keeps one offset through a
// whole day keeps it at every instant of that day; a day holding a change is
// answered exactly every time.
int localOffsetAt(std::int64_t utcSeconds) {
  struct Slot {
    // Marks an unused slot; a day number, being seconds divided by 86400, cannot reach this value.
    std::int64_t day = INT64_MIN;
    int offset = 0;
  };
  thread_local std::array<Slot, 512> cache;
  const std::int64_t day = floorDiv(utcSeconds, 86400);
  // Days 512 apart share a slot and replace each other, so the stored day is compared before its
  // offset is used.
  Slot &slot = cache[static_cast<std::size_t>(day & 511)];
  if (slot.day == day) return slot.offset;
  const int start = zoneOffsetAt(day * 86400);
  if (start != zoneOffsetAt(day * 86400 + 86399)) return zoneOffsetAt(utcSeconds);
  slot = {day, start};
  return start;
}

// Local wall-clock seconds (as if they were UTC) to the instant.
std::int64_t localToUtc(std::int64_t wall) {
  // The first offset is looked up as if the wall time were UTC, the second at the instant this
  // gives. They differ near a zone change, and then the second is used.
  const int first = localOffsetAt(wall);
  std::int64_t utc = wall - first;
  const int second = localOffsetAt(utc);
  if (second != first) utc = wall - second;
  return utc;
}

class Cursor {
 public:
  explicit Cursor(std::string_view s) : _s(s) {}
  bool atEnd() const { return _i == _s.size(); }
  // The '\0' at the end matches no digit or separator, so the parser can test the next character
  // without an end check.
  char peek() const { return atEnd() ? '\0' : _s[_i]; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++_i;
    return true;
  }
  // Exactly `n` digits.
  bool digits(int n, unsigned &out) {
    // On failure `out` is untouched but the cursor may have moved, so callers give up instead of
    // trying another form.
    unsigned v = 0;
    for (int k = 0; k < n; ++k) {
      const char c = peek();
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
      ++_i;
    }
    out = v;
    return true;
  }
  void skipDigits() {
    while (peek() >= '0' && peek() <= '9') ++_i;
  }

 private:
  std::string_view _s;
  std::size_t _i = 0;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::int64_t parseChartTime(std::string_view text) {
  Cursor c(trimmed(text));
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!c.digits(4, y) || !c.eat('-') || !c.digits(2, mo) || !c.eat('-') || !c.digits(2, d))
    return 0;
  // 2023-02-29 is refused here, while 2024-02-29 passes.
  if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return 0;
  bool hasZone = false;
  int zoneSeconds = 0;
  if (!c.atEnd()) {
    if (!c.eat('T') && !c.eat(' ')) return 0;
    if (!c.digits(2, h) || !c.eat(':') || !c.digits(2, mi)) return 0;
    if (c.eat(':')) {
      if (!c.digits(2, s)) return 0;
      if (c.eat('.') || c.eat(',')) {
        unsigned first = 0;
        if (!c.digits(1, first)) return 0;
        c.skipDigits();  // fractions of a second are dropped (rounded down)
      }
    }
    if (h > 23 || mi > 59 || s > 59) return 0;
    if (c.eat('Z')) {
      hasZone = true;
    } else if (c.peek() == '+' || c.peek() == '-') {
      const int sign = c.peek() == '-' ? -1 : 1;
      c.eat(c.peek());
      unsigned zh = 0, zm = 0;
      if (!c.digits(2, zh)) return 0;
      // Accepts +08:00, +0800 and +08.
      if (c.eat(':')) {
        if (!c.digits(2, zm)) return 0;
      } else if (!c.atEnd() && !c.digits(2, zm)) {
        return 0;
      }
      if (zh > 23 || zm > 59) return 0;
      hasZone = true;
      zoneSeconds = sign * static_cast<int>(zh * 3600 + zm * 60);
    }
    // Text left over after a complete time makes the whole string invalid.
    if (!c.atEnd()) return 0;
  }
  const std::int64_t wall = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  // 10:30 at +08:00 loses 28800 seconds and becomes 02:30 UTC.
  return hasZone ? wall - zoneSeconds : localToUtc(wall);
}

std::int64_t parseChartTime(const QString &text) {
  const QByteArray utf8 = text.toUtf8();
  return parseChartTime(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

int localDayKey(std::int64_t seconds) {
  const std::int64_t wall = seconds + localOffsetAt(seconds);
  const Civil c = civilFromDays(floorDiv(wall, 86400));
  return static_cast<int>(c.year * 10000 + c.month * 100 + c.day);
}

QString formatLocalMinute(std::int64_t seconds) {
  if (seconds < 1) return QStringLiteral("-");
  const std::int64_t wall = seconds + localOffsetAt(seconds);
  const Civil c = civilFromDays(floorDiv(wall, 86400));
  // Subtracting the floored day keeps this within 0 to 86399, even where a zone west of UTC makes
  // `wall` negative.
  const std::int64_t inDay = wall - floorDiv(wall, 86400) * 86400;
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(c.year)
      .arg(c.month, 2, 10, QLatin1Char('0'))
      .arg(c.day, 2, 10, QLatin1Char('0'))
      .arg(inDay / 3600, 2, 10, QLatin1Char('0'))
      .arg(inDay % 3600 / 60, 2, 10, QLatin1Char('0'));
}

}  // namespace pq
