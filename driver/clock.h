// The clock reading of the run: start time (report-file name, run seed, run
// header) and end time (statistics report).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace driver {

// Local date and time with milliseconds, as eight integers.
struct clock_reading {
  std::int32_t year = 0;
  std::int32_t month = 0;        // 1-12
  std::int32_t day = 0;          // 1-31
  std::int32_t utc_offset = 0;   // minutes east of UTC
  std::int32_t hour = 0;         // 0-23
  std::int32_t minute = 0;       // 0-59
  std::int32_t second = 0;       // 0-59
  std::int32_t millisecond = 0;  // 0-999
};

using clock_function = std::function<clock_reading()>;

// The local clock of the machine.
clock_reading local_clock();

// The reading as seconds since 1970-01-01 00:00 UTC (milliseconds dropped).
long long unix_seconds(const clock_reading& c);

// "YYYYMMDD" and four blanks (12 characters).
std::string date_text(const clock_reading& c);
// "hhmmss.sss" and two blanks (12 characters).
std::string time_text(const clock_reading& c);

}  // namespace driver
