#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

namespace pq {

// Times on the chart are whole seconds since 1970-01-01 UTC; 0 means "no time".

// An ISO-8601 date or date-time ("2024-03-15", "2024-03-15 10:30:00",
// "2024-03-15T10:30:00.000+08:00"); a text without a zone is local time.
// Empty or unparseable text gives 0. Parsed by hand: the chart reads
// thousands of these per snapshot and QDateTime costs a microsecond each.
std::int64_t parseChartTime(std::string_view text);
std::int64_t parseChartTime(const QString &text);

// year * 10000 + month * 100 + day of the instant in local time.
int localDayKey(std::int64_t seconds);

// "2024-03-15 09:30" in local time; "-" for a time below 1.
QString formatLocalMinute(std::int64_t seconds);

}  // namespace pq
