/*
 * Checks the liquid-helium tables: HEDEN and NDEN give a density and a relative density from
 * temperature, and VANTREL gives a cross section from temperature and energy. The tests pin exact
 * values at 4.24 K and at table points, and the slope-intercept interpolation. They also pin the
 * behaviour outside the tables. HEDEN prints a message pair per interval and leaves its output
 * alone, NDEN prints two lines and throws run_stopped, and VANTREL keeps its output for a NaN
 * energy. captured_units collects the console lines so their text and count can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/helium_tables.h"
#include "physics/transport.h"
#include "physics/tests/capture.h"

using physics::HEDEN;
using physics::NDEN;
using physics::VANTREL;

namespace {
// Written before each call so that an output the routine leaves alone is recognisable.
constexpr double untouched = -123.0;

// A double as free layout writes it in fixed form.
std::string fixed24(const std::string& digits) {
  // Right-aligns digits in 19 columns and pads five spaces, a 24-character field; digits must be
  // at most 19 characters long.
  return std::string(19 - digits.size(), ' ') + digits + "     ";
}

// The first message line: T, t(1) and t(34) as doubles.
std::string range_line(const std::string& T) {
  // The two bounds are the first and last table temperatures, 0.2f and 4.4f, widened to double.
  return fixed24(T) + fixed24("0.200000002980232") + fixed24("4.40000009536743");
}
}  // namespace

TEST(LiquidHeliumDensity, AtTheRunTemperature) {
  physics::testing::captured_units con;
  double rho = untouched, rel = untouched;
  HEDEN(4.24, rho);
  NDEN(4.24, rel);
  EXPECT_EQ(rho, 0.12439999942779899);
  EXPECT_EQ(rel, 0.8520547706786944);
  EXPECT_TRUE(con.console.lines.empty());
}

TEST(LiquidHeliumDensity, TablePointsGiveTheirOwnValue) {
  physics::testing::captured_units con;
  struct point {
    float t, rho, rel;
  };
  // Table temperatures and values are single-precision, so they are widened before the exact
  // comparison.
  for (const point& p : {point{0.2f, 0.145f, 0.9931507f}, point{2.2f, 0.146f, 1.0f},
                         point{2.6f, 0.1442f, 0.9876713f}, point{2.8f, 0.1429f, 0.9787672f},
                         point{4.4f, 0.1216f, 0.8328767f}}) {
    double rho = untouched, rel = untouched;
    HEDEN(double(p.t), rho);
    NDEN(double(p.t), rel);
    EXPECT_EQ(rho, double(p.rho)) << p.t;
    EXPECT_EQ(rel, double(p.rel)) << p.t;
  }
  EXPECT_TRUE(con.console.lines.empty());
}

TEST(LiquidHeliumDensity, InterpolatesInSlopeInterceptForm) {
  // Between 2.2 K and 2.3 K; the intercept form is not y1 + fraction*(y2-y1).
  const double t1 = 2.2f, t2 = 2.3f, y1 = 0.146f, y2 = 0.1457f;
  const double s = (y2 - y1) / (t2 - t1);
  const double T = 2.25;
  double rho = untouched;
  HEDEN(T, rho);
  // s is about -0.003 per K, so at 2.25 K rho comes out near 0.14585; this form rounds differently
  // from the fractional one.
  EXPECT_EQ(rho, s * T + (y1 - s * t1));
}

TEST(LiquidHeliumDensity, HedenOutOfRangeReportsEveryIntervalAndWritesNothing) {
  // 0.2 in double precision lies below the single-precision table start.
  physics::testing::captured_units con;
  double rho = untouched;
  HEDEN(0.2, rho);
  EXPECT_EQ(rho, untouched);
  // 66 lines: one value-and-message pair for each of the 33 intervals between the 34 table
  // temperatures.
  ASSERT_EQ(con.console.lines.size(), 66u);
  for (std::size_t k = 0; k < 66; k += 2) {
    EXPECT_EQ(con.console.lines[k], range_line("0.200000000000000"));
    EXPECT_EQ(con.console.lines[k + 1], " The value is out of range ... heden code");
  }
  con.console.lines.clear();
  HEDEN(5.0, rho);
  EXPECT_EQ(rho, untouched);
  EXPECT_EQ(con.console.lines.size(), 66u);
  // 4.4 in double precision is inside the single-precision table end.
  con.console.lines.clear();
  HEDEN(4.4, rho);
  EXPECT_TRUE(con.console.lines.empty());
  // Near rather than exact: the double 4.4 lies just below 4.4f, inside the last interval, so it
  // is interpolated.
  EXPECT_NEAR(rho, 0.1216, 1e-7);
}

TEST(LiquidHeliumDensity, NdenOutOfRangeStopsTheRunAfterTwoLines) {
  // One value below the table start, one above its end and a negative one; each stops the run
  // without writing rel.
  for (double T : {0.2, 4.41, -1.0}) {
    physics::testing::captured_units con;
    double rel = untouched;
    EXPECT_THROW(NDEN(T, rel), physics::run_stopped) << T;
    EXPECT_EQ(rel, untouched);
    ASSERT_EQ(con.console.lines.size(), 2u) << T;
    EXPECT_EQ(con.console.lines[1], " The value is out of range ... nden code");
  }
  physics::testing::captured_units con;
  double rel = untouched;
  EXPECT_THROW(NDEN(0.2, rel), physics::run_stopped);
  EXPECT_EQ(con.console.lines[0], range_line("0.200000000000000"));
}

TEST(LiquidHeliumCrossSection, AtTheRunTemperature) {
  physics::testing::captured_units con;
  struct row {
    double E, xsig;
  };
  // Below the first tabulated energy the first value, 0.175, is returned, and from 100 upwards the
  // last, 0.76.
  for (const row& r : {row{0.1, double(0.175f)}, row{double(0.2830584f), double(0.175f)},
                       row{0.5, 0.1496203265359258}, row{1.0, 0.18096552832893914},
                       row{2.0, 0.4078236525411923}, row{double(3.272155f), double(0.575f)},
                       row{100.0, double(0.76f)}, row{150.0, double(0.76f)}}) {
    double xsig = untouched;
    VANTREL(4.24, r.E, xsig);
    EXPECT_EQ(xsig, r.xsig) << r.E;
  }
  EXPECT_TRUE(con.console.lines.empty());
}

TEST(LiquidHeliumCrossSection, EveryTabulatedEnergyAndItsNeighboursFindTheirInterval) {
  // At the run temperature: at a tabulated energy the tabulated value, one
  // step either side a value between the neighbouring tabulated ones.
  const float e[18] = {0.2830584f, 0.3195464f, 0.3635728f, 0.4173667f, 0.4840467f, 0.5680825f,
                       0.6760652f, 0.8180388f, 1.009925f,  1.278186f,  1.669467f,  2.27233f,
                       3.272155f,  5.112742f,  9.08932f,   20.45097f,  81.80388f,  100.0f};
  const float sig[18] = {0.175f, 0.175f, 0.164f, 0.155f, 0.15f,   0.148f,  0.152f,  0.162f,  0.182f,
                         0.217f, 0.336f, 0.467f, 0.575f, 0.6397f, 0.6855f, 0.7188f, 0.7408f, 0.76f};
  for (int k = 0; k < 18; ++k) {
    double xsig = untouched;
    VANTREL(4.24, double(e[k]), xsig);
    EXPECT_EQ(xsig, double(sig[k])) << k;
    for (int side : {-1, 1}) {
      const int j = k + side;
      if (j < 0 || j > 17) continue;
      // One ulp from the tabulated energy toward its neighbour.
      const double en = std::nextafter(double(e[k]), double(e[j]));
      xsig = untouched;
      VANTREL(4.24, en, xsig);
      EXPECT_GE(xsig, double(std::min(sig[k], sig[j]))) << k << " " << side;
      EXPECT_LE(xsig, double(std::max(sig[k], sig[j]))) << k << " " << side;
    }
  }
}

TEST(LiquidHeliumCrossSection, NanEnergyLeavesTheValueAsTheCallerHeldIt) {
  // Also when it repeats, and right after an ordinary energy.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double xsig = 0.0;
  VANTREL(4.24, 2.0, xsig);
  EXPECT_EQ(xsig, 0.4078236525411923);
  // The held value changes between passes, so a result left over from an earlier call would show.
  for (double held : {untouched, 7.0, untouched}) {
    xsig = held;
    VANTREL(4.24, nan, xsig);
    EXPECT_EQ(xsig, held);
  }
}

TEST(LiquidHeliumCrossSection, BandLimitsInTheirPrecision) {
  // The band shows in the value at the first tabulated energy.
  struct row {
    double T;
    float sig1;
  };
  // Each band's upper limit is its single-precision value, inclusive. 4.1f is just under 4.1, so
  // the double 4.1 already falls in the next band. 4.4f is just over 4.4, so both stay in the
  // band. 1.5 and 3.5 are exact, and the next double above each moves up.
  for (const row& r : {row{1.5, 0.009f}, row{1.5000000000000002, 0.026f}, row{2.17, 0.026f},
                       row{double(2.17f), 0.026f}, row{2.1700001, 0.047f}, row{3.5, 0.047f},
                       row{3.5000000000000004, 0.138f}, row{double(4.1f), 0.138f},
                       row{4.1, 0.175f}, row{4.4, 0.175f}, row{double(4.4f), 0.175f},
                       row{4.4000001, 0.265f}, row{-3.0, 0.009f}, row{300.0, 0.265f}}) {
    double xsig = untouched;
    VANTREL(r.T, 0.1, xsig);
    EXPECT_EQ(xsig, double(r.sig1)) << r.T;
  }
}
