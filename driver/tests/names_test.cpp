// Names and numbers made from the clock and the seed, and the booking table.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "driver/clock.h"
#include "driver/result_histograms.h"
#include "driver/source.h"
#include "driver/startup.h"

namespace {

using driver::clock_reading;

// Fixed year 2025 and an offset of 60 minutes east of UTC, so only the month, day and time of day
// change from row to row.
clock_reading at(int month, int day, int hour, int minute, int second, int ms) {
  return {2025, month, day, 60, hour, minute, second, ms};
}

// The name is "xportWUp-", then month and day, a dash, then hour and minute, then ".o". Seconds
// and milliseconds are dropped, so the name is always 9 + 4 + 1 + 4 + 2 = 20 characters.
TEST(ReportFile, NameFromStartTime) {
  EXPECT_EQ(driver::make_reportfile(at(2, 3, 9, 5, 0, 0)), "xportWUp-0203-0905.o");
  EXPECT_EQ(driver::make_reportfile(at(12, 31, 23, 59, 59, 999)), "xportWUp-1231-2359.o");
  EXPECT_EQ(driver::make_reportfile(at(1, 1, 0, 0, 0, 0)), "xportWUp-0101-0000.o");
  EXPECT_EQ(driver::make_reportfile(at(2, 3, 9, 5, 0, 0)).size(), 20u);
}

// The date is eight digits and the time is HHMMSS.mmm (ten characters), each blank-padded to
// twelve.
TEST(ClockTexts, TwelveCharactersEach) {
  const clock_reading c{2025, 2, 3, 60, 9, 5, 7, 45};
  EXPECT_EQ(driver::date_text(c), "20250203    ");
  EXPECT_EQ(driver::time_text(c), "090507.045  ");
}

// The histogram file's stamp: local time less the offset east of UTC.
TEST(ClockTexts, SecondsSince1970InUtc) {
  EXPECT_EQ(driver::unix_seconds({1970, 1, 1, 0, 0, 0, 0, 0}), 0);
  // Here 01:00 local with an offset of 60 minutes is 00:00 UTC, and the 999 ms are dropped, giving
  // 0.
  EXPECT_EQ(driver::unix_seconds({1970, 1, 1, 60, 1, 0, 0, 999}), 0);
  EXPECT_EQ(driver::unix_seconds({2000, 3, 1, 0, 0, 0, 0, 0}), 951868800);  // after 29 February
  EXPECT_EQ(driver::unix_seconds({2026, 2, 3, 60, 9, 5, 30, 123}), 1770105930);
  // A negative offset lies west of UTC: 23:59:59 less -300 minutes is 04:59:59 UTC on the first
  // day of the next year.
  EXPECT_EQ(driver::unix_seconds({2026, 12, 31, -300, 23, 59, 59, 0}), 1798779599);
}

// Every row fits minute × second × millisecond + second + millisecond, for example 5·7·123 + 7 +
// 123 = 4435.
TEST(RunSeed, FromMinuteSecondAndMillisecond) {
  struct row {
    int minute, second, ms;
    std::int32_t seed;
  };
  const row rows[] = {
      {17, 0, 0, 0},             // the default-seed case
      {0, 0, 1, 1},              // minute 0: second + millisecond only
      {0, 59, 999, 1058},
      {5, 7, 123, 4435},
      {59, 59, 999, 3478577},    // the largest seed
  };
  // The streamed time names the failing row.
  for (const row& r : rows)
    EXPECT_EQ(driver::make_ranNo(at(6, 1, 12, r.minute, r.second, r.ms)), r.seed)
        << r.minute << ":" << r.second << "." << r.ms;
}

TEST(HistogramFileName, SeedInAsManyDigitsAsItHas) {
  const std::pair<std::int32_t, const char*> rows[] = {
      {0, "h0.hbook"},       {7, "h7.hbook"},         {9, "h9.hbook"},
      {10, "h10.hbook"},     {99, "h99.hbook"},       {100, "h100.hbook"},
      {999999, "h999999.hbook"}, {1000000, "h1000000.hbook"}, {3478577, "h3478577.hbook"},
  };
  for (const auto& [seed, name] : rows) {
    std::string expected = name;
    // The expected name is blank-padded to 28 characters, as make_hbookname returns it.
    expected.resize(28, ' ');
    EXPECT_EQ(driver::make_hbookname(seed), expected);
  }
}

TEST(Source, StartEnergyAndWavelengthRange) {
  // Both values fit 81.80411433012426 / λ²: at 20 that is 81.804 / 400 ≈ 0.2045.
  EXPECT_NEAR(driver::start_energy(1.0f), 81.80411433012426, 1e-12);
  EXPECT_NEAR(driver::start_energy(20.0f), 0.20451029, 5e-9);
  EXPECT_TRUE(driver::wavelength_kept(1.0f));
  EXPECT_TRUE(driver::wavelength_kept(20.0f));
  // The kept range is closed, 1 to 20 inclusive: the float just outside either end is rejected.
  EXPECT_FALSE(driver::wavelength_kept(std::nextafter(1.0f, 0.0f)));
  EXPECT_FALSE(driver::wavelength_kept(std::nextafter(20.0f, 30.0f)));
  EXPECT_FALSE(driver::wavelength_kept(0.0f));  // what a missing spectrum gives
}

TEST(ResultHistograms, EightyNineInBookingOrder) {
  const auto table = driver::result_histogram_table();
  ASSERT_EQ(table.size(), 89u);
  std::set<std::int32_t> ids;
  int two_dim = 0, path = 0;
  for (const auto& r : table) {
    ids.insert(r.id);
    // A row counts as two-dimensional when it has y bins; the bool adds 0 or 1.
    two_dim += r.ny > 0;
    path += r.path_range;
  }
  EXPECT_EQ(ids.size(), 89u);
  EXPECT_EQ(two_dim, 7);
  EXPECT_EQ(path, 8);
  EXPECT_EQ(table.front().id, 101);
  EXPECT_EQ(table[13].id, 1001);
  EXPECT_STREQ(table[13].title, "x (cm) Uptar ");
  EXPECT_EQ(table.back().id, 9999);
  // The input histograms and the scratch numbers of the kinematics draw
  // never collide with a result histogram.
  for (std::int32_t id : {99, 151, 152, 161, 162, 200, 302, 699}) EXPECT_EQ(ids.count(id), 0u) << id;
  // The whole block from 700 to 800 is kept free of result histograms.
  for (std::int32_t id = 700; id <= 800; ++id) EXPECT_EQ(ids.count(id), 0u) << id;
}

}  // namespace
