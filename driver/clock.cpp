/*
 * Reads the machine's local clock into a clock_reading and turns a reading back into Unix seconds
 * or into two 12-character texts. local_clock takes the date, the time, the UTC offset and the
 * milliseconds from one system_clock sample, so all fields describe the same instant. unix_seconds
 * removes the offset again. date_text and time_text pad the digits with blanks.
 */
#include "driver/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace driver {

clock_reading local_clock() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The milliseconds come from the same `now` as `t`, so they match the seconds. `%` keeps the
  // sign of a pre-1970 count, so a negative remainder is shifted into 0-999.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  clock_reading c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  // tm_gmtoff is in seconds east of UTC; dividing by 60 gives the minutes that clock_reading
  // stores.
  c.utc_offset = static_cast<std::int32_t>(tm.tm_gmtoff / 60);
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.millisecond = static_cast<std::int32_t>(ms);
  return c;
}

long long unix_seconds(const clock_reading& c) {
  using namespace std::chrono;
  // sys_days turns the civil date into days since 1970-01-01.
  const sys_days day = year{c.year} / month{static_cast<unsigned>(c.month)} /
                       std::chrono::day{static_cast<unsigned>(c.day)};
  const long long local = static_cast<long long>(day.time_since_epoch().count()) * 86400 +
                          c.hour * 3600LL + c.minute * 60LL + c.second;
  // Local time minus its offset is UTC. For example, 09:00 at an offset of +60 is 3600 seconds
  // later than 08:00 UTC, so 3600 is taken off.
  return local - c.utc_offset * 60LL;
}

// Fields are written modulo their width so that a nonsense reading can never
// make the texts longer than 12 characters.
std::string date_text(const clock_reading& c) {
  char buf[32];
  // `(x % n + n) % n` maps even a negative field into 0 to n-1. A month of -1, for instance, is
  // written as 99.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d    ", (c.year % 10000 + 10000) % 10000,
                (c.month % 100 + 100) % 100, (c.day % 100 + 100) % 100);
  return buf;
}

std::string time_text(const clock_reading& c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d.%03d  ", (c.hour % 100 + 100) % 100,
                (c.minute % 100 + 100) % 100, (c.second % 100 + 100) % 100,
                (c.millisecond % 1000 + 1000) % 1000);
  return buf;
}

}  // namespace driver
