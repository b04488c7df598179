#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "physics/field.h"
#include "physics/field_detail.h"
#include "physics/tests/capture.h"
#include "physics/tests/field_tables.h"
#include "textout/textout.h"

using physics::field_table;
using physics::INT_BZ;
using physics::ROTATION;

using physics::testing::integer_field;
using physics::testing::uneven_field;
using physics::testing::uniform_field;

namespace {
constexpr int n = field_table::npoints;
const double scale = double(1.236f);

// The lookup as an ascending scan over all intervals, for comparison.
double scan_lookup(const field_table& t, double zt) {
  double bz = 0.0;
  for (int k = 0; k < n - 1; ++k) {
    if (zt == t.zfield[k]) {
      bz = t.bzint[k];
    } else if (zt == t.zfield[k + 1]) {
      bz = t.bzint[k + 1];
    } else if (t.zfield[k] < zt && zt < t.zfield[k + 1]) {
      const double s = (t.bzint[k + 1] - t.bzint[k]) / (t.zfield[k + 1] - t.zfield[k]);
      bz = s * zt + (t.bzint[k] - s * t.zfield[k]);
      break;
    }
  }
  return bz * scale;
}

double speed(double en) { return std::sqrt(2.0 * en / 0.1045407751); }
}  // namespace

TEST(FieldLookup, EndsAndHalfway) {
  auto t = integer_field();
  EXPECT_EQ(INT_BZ(*t, t->zfield[0]), scale * t->bzint[0]);
  EXPECT_EQ(INT_BZ(*t, t->zfield[n - 1]), scale * t->bzint[n - 1]);
  EXPECT_EQ(INT_BZ(*t, t->zfield[500]), scale * t->bzint[500]);
  for (int k : {0, 6, 499, n - 2}) {
    const double mid = 0.5 * (t->zfield[k] + t->zfield[k + 1]);
    EXPECT_EQ(INT_BZ(*t, mid), scale * (0.5 * (t->bzint[k] + t->bzint[k + 1]))) << k;
  }
}

TEST(FieldLookup, BisectionAgreesWithTheAscendingScan) {
  auto t = uneven_field();
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> any(t->zfield[0], t->zfield[n - 1]);
  for (int i = 0; i < 20000; ++i) {
    const double zt = any(gen);
    ASSERT_EQ(INT_BZ(*t, zt), scan_lookup(*t, zt)) << zt;
  }
  for (int k = 0; k < n; ++k) {
    ASSERT_EQ(INT_BZ(*t, t->zfield[k]), scan_lookup(*t, t->zfield[k])) << k;
    ASSERT_EQ(INT_BZ(*t, t->zfield[k]), scale * t->bzint[k]) << k;
  }
}

TEST(FieldLookup, RepeatedPlanesAndTablesTakeTheirOwnInterval) {
  // Lookups come back to the same few planes; each must still take its own
  // interval of its own table: an interval's upper bound belongs to the next
  // one (the slope shows which), the table's last point to the last one.
  auto uneven = uneven_field();
  auto even = integer_field();
  auto expected_gradient = [](const field_table& t, double zt) {
    int k = 0;
    while (k + 1 < n - 1 && t.zfield[k + 1] <= zt) ++k;
    return (t.bzint[k + 1] - t.bzint[k]) / (t.zfield[k + 1] - t.zfield[k]) * scale;
  };
  const int planes[] = {10, 11, 10, 500, 11, 10, n - 2, n - 1, 9, n - 1, 500, 501};
  for (int round = 0; round < 2; ++round) {
    for (int k : planes) {
      for (const field_table* t : {uneven.get(), even.get()}) {
        const double zt = t->zfield[k];
        const double inside = 0.5 * (t->zfield[std::max(k - 1, 0)] + zt);
        for (double z : {zt, inside}) {
          ASSERT_EQ(physics::field_gradient(*t, z), expected_gradient(*t, z)) << k;
          ASSERT_EQ(INT_BZ(*t, z), scan_lookup(*t, z)) << k;
        }
      }
    }
  }
}

TEST(FieldLookup, OutsideTheTableOrNanStopsTheRun) {
  auto t = integer_field();  // -50 to 2150 mm
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The table's ends as doubles in free layout: 15 significant digits.
  const std::string ends = "  -50.0000000000000        2150.00000000000     ";
  struct row {
    double zt;
    std::string console;  // the line of zt and the table's ends
    std::string stop;     // the stop message
  };
  const std::string covers = ", which covers z = -50 to 2150 mm";
  const row rows[] = {
      {std::nextafter(-50.0, -inf),  // -50.000000000000007
       "  -50.0000000000000     " + ends,
       "INT_BZ: table coordinate z = -50.00000000000001 mm lies outside the field table" + covers},
      {std::nextafter(2150.0, inf),  // 2150.0000000000005
       "   2150.00000000000     " + ends,
       "INT_BZ: table coordinate z = 2150.0000000000005 mm lies outside the field table" + covers},
      {-1.0e30, " -1.000000000000000E+030" + ends,
       "INT_BZ: table coordinate z = -1e+30 mm lies outside the field table" + covers},
      {nan, " NaN                    " + ends,
       "INT_BZ: table coordinate z = NaN is no position in the field table" + covers},
  };
  for (const row& r : rows) {
    physics::testing::captured_units con;
    try {
      INT_BZ(*t, r.zt);
      ADD_FAILURE() << "no stop for " << r.zt;
    } catch (const physics::field_out_of_range& e) {
      EXPECT_EQ(e.what(), r.stop);
      EXPECT_EQ(e.zfirst, -50.0);
      EXPECT_EQ(e.zlast, 2150.0);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(e.zt), std::bit_cast<std::uint64_t>(r.zt));
    }
    EXPECT_EQ(con.console.lines,
              (std::vector<std::string>{r.console, " z value is out of range ... intBz code"}));
  }
  // The caller who knows the table's file names it.
  try {
    INT_BZ(*t, 2200.5);
    ADD_FAILURE() << "no stop";
  } catch (const physics::field_out_of_range& e) {
    EXPECT_EQ(e.message("the field table of run/Bz.dat"),
              "INT_BZ: table coordinate z = 2200.5 mm lies outside the field table of run/Bz.dat" +
                  covers);
    const physics::run_stopped& stop = e;  // still a stop of the run
    EXPECT_NE(std::string(stop.what()).find("2200.5"), std::string::npos);
  }
}

// Whether a lookup inside the table is not finite at grid point k, or, for
// the interval from k to k + 1, in the local field or at any of 255 points
// spread over it and the doubles next to its ends: a search that does not
// lean on the monotony the check relies on.
bool point_not_finite(const field_table& t, int k) {
  return !std::isfinite(INT_BZ(t, t.zfield[k]));
}
bool interval_not_finite(const field_table& t, int k) {
  const double a = t.zfield[k], b = t.zfield[k + 1];
  if (!std::isfinite(physics::field_gradient(t, a))) return true;
  for (int i = 0; i <= 256; ++i) {
    const double f = i / 256.0;
    const double zt = i == 0     ? std::nextafter(a, b)
                      : i == 256 ? std::nextafter(b, a)
                                 : a * (1 - f) + b * f;
    if (a < zt && zt < b && !std::isfinite(INT_BZ(t, zt))) return true;
  }
  return false;
}

TEST(FieldLookup, FindsTheFirstLookupThatIsNotFinite) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct row {
    const char* what;
    void (*change)(field_table&);
    std::optional<physics::nonfinite_lookup> expected;
  };
  const row rows[] = {
      {"a sound table", [](field_table&) {}, std::nullopt},
      {"integrals near the largest double, flat", [](field_table& t) { t.bzint.fill(1.45e308); },
       std::nullopt},
      {"a large ramp",
       [](field_table& t) {
         for (int k = 0; k < n; ++k) t.bzint[k] = 1e300 * k;
       },
       std::nullopt},
      // The interpolation of an interval whose coordinates differ by more
      // than the largest double is its lower integral: finite.
      {"coordinates whose difference overflows",
       [](field_table& t) {
         t.zfield[0] = -1.7e308;
         for (int k = 1; k < n; ++k) t.zfield[k] = 1e308 + 1e295 * k;
       },
       std::nullopt},
      {"an integral beyond a double with the factor",
       [](field_table& t) { t.bzint[300] = 1.5e308; }, physics::nonfinite_lookup{true, 300}},
      {"the first integral beyond a double with the factor",
       [](field_table& t) { t.bzint[0] = -1.5e308; }, physics::nonfinite_lookup{true, 0}},
      {"the last integral beyond a double with the factor",
       [](field_table& t) { t.bzint[n - 1] = 1.5e308; }, physics::nonfinite_lookup{true, n - 1}},
      {"neighbours whose difference overflows",
       [](field_table& t) { t.bzint[0] = 1.4e308, t.bzint[1] = -1.4e308; },
       physics::nonfinite_lookup{false, 0}},
      {"a slope times a coordinate beyond a double",
       [](field_table& t) { t.bzint[800] = t.bzint[799] + 1e306; },
       physics::nonfinite_lookup{false, 799}},
      {"a slope beyond a double over a tiny interval",
       [](field_table& t) {
         t.zfield[500] = std::nextafter(std::nextafter(t.zfield[499], inf), inf);
         t.bzint[500] = t.bzint[499] + 1e300;
       },
       physics::nonfinite_lookup{false, 499}},
      // Nothing lies between two neighbouring doubles, but a leg without
      // z extent there takes their slope.
      {"a slope beyond a double between neighbouring doubles",
       [](field_table& t) {
         t.zfield[500] = std::nextafter(t.zfield[499], inf);
         t.bzint[500] = t.bzint[499] + 1e300;
       },
       physics::nonfinite_lookup{false, 499}},
      // The last interval runs to 2150 mm: a slope of 5e305 times the
      // coordinate overflows there, and only there.
      {"only the last interval",
       [](field_table& t) { t.bzint[n - 1] = t.bzint[n - 2] + 1e306; },
       physics::nonfinite_lookup{false, n - 2}},
      // From 998 to 1000 mm with the slope L / 999, L the largest double: the
      // slope times the coordinate stays below L towards the low end and
      // passes it towards the high end.
      {"an interval that overflows only towards its high end",
       [](field_table& t) {
         const double rise = 2 * (std::numeric_limits<double>::max() / 999);
         for (int k = 525; k < n; ++k) t.bzint[k] = t.bzint[524] + rise;
       },
       physics::nonfinite_lookup{false, 524}},
  };
  for (const row& r : rows) {
    auto t = integer_field();
    r.change(*t);
    const auto got = physics::first_nonfinite_lookup(*t);
    ASSERT_EQ(got.has_value(), r.expected.has_value()) << r.what;
    if (got) {
      EXPECT_EQ(got->at_point, r.expected->at_point) << r.what;
      EXPECT_EQ(got->k, r.expected->k) << r.what;
    }
    // The search agrees: nothing before the place found, something there.
    const int points = got && got->at_point ? got->k : n;
    for (int k = 0; k < points; ++k)
      ASSERT_FALSE(point_not_finite(*t, k)) << r.what << ", point " << k;
    if (got && got->at_point) {
      EXPECT_TRUE(point_not_finite(*t, got->k)) << r.what;
      continue;
    }
    const int intervals = got ? got->k : n - 1;
    for (int k = 0; k < intervals; ++k)
      ASSERT_FALSE(interval_not_finite(*t, k)) << r.what << ", interval " << k;
    if (got) {
      EXPECT_TRUE(interval_not_finite(*t, got->k)) << r.what;
    }
  }
  // The last row's interval, from 998 to 1000 mm: finite next to its low
  // end, not next to its high end (a check of its ends alone finds it).
  auto t = integer_field();
  std::end(rows)[-1].change(*t);
  EXPECT_TRUE(std::isfinite(INT_BZ(*t, std::nextafter(998.0, 1000.0))));
  EXPECT_FALSE(std::isfinite(INT_BZ(*t, std::nextafter(1000.0, 998.0))));
}

TEST(FieldLookup, TableCoordinateOfTheTargetReference) {
  EXPECT_EQ(physics::table_coordinate(81.25, 81.25), 23.700000762939453);
  EXPECT_EQ(physics::table_coordinate(91.25, 81.25), 100.0 + 23.700000762939453);
}

TEST(SpinRotation, UniformFieldValue) {
  // 5 mG over a leg of 3 cm along z and 0.4 cm across: the mean field times
  // the full leg length.
  auto t = uniform_field(5.0);
  const double en = 3.2721645732049702, ztar = 10.0;
  const double pl = std::sqrt(0.4 * 0.4 + 3.0 * 3.0);
  const double expected = scale * 5.0 * 18.324718 * pl * double(0.1f) / speed(en);
  const double throt = ROTATION(*t, en, 0.0, 0.0, 12.0, 0.4, 0.0, 15.0, ztar);
  EXPECT_NEAR(throt, expected, 1e-12 * std::fabs(expected));
}

TEST(SpinRotation, ConstantIntegralGivesNoRotation) {
  auto t = integer_field();
  for (int k = 0; k < n; ++k) t->bzint[k] = 7.0;
  EXPECT_EQ(ROTATION(*t, 2.0, 1.0, -1.0, 5.0, 1.3, -0.8, 30.0, 3.0), 0.0);
}

TEST(SpinRotation, ReversedLegGivesTheSameRotation) {
  auto t = uneven_field();
  const double a[3] = {-2.5, 1.25, 11.0}, b[3] = {3.1, -4.0, 47.3};
  const double fwd = ROTATION(*t, 1.7, a[0], a[1], a[2], b[0], b[1], b[2], 9.0);
  const double back = ROTATION(*t, 1.7, b[0], b[1], b[2], a[0], a[1], a[2], 9.0);
  EXPECT_NE(fwd, 0.0);
  EXPECT_EQ(fwd, back);
}

TEST(SpinRotation, ScalesAsInverseSquareRootOfEnergy) {
  auto t = uneven_field();
  for (double en : {0.3, 1.0, 3.2721645732049702, 25.0}) {
    const double slow = ROTATION(*t, en, 0.5, 0.5, 12.0, -0.5, 1.0, 40.0, 9.0);
    const double fast = ROTATION(*t, 4.0 * en, 0.5, 0.5, 12.0, -0.5, 1.0, 40.0, 9.0);
    EXPECT_EQ(fast, slow / 2.0) << en;
  }
}

TEST(SpinRotation, LegWithoutZExtentIsFinite) {
  auto t = uniform_field(5.0);
  const double en = 1.0, ztar = 10.0;
  // Zero length: nothing to precess.
  EXPECT_EQ(ROTATION(*t, en, 1.0, 2.0, 20.0, 1.0, 2.0, 20.0, ztar), 0.0);
  // Across the axis: the local field over the leg length, the limit of legs
  // that lean ever less along z.
  const double across = ROTATION(*t, en, 1.0, 2.0, 20.0, 1.0 + 0.6, 2.0 - 0.8, 20.0, ztar);
  const double expected = scale * 5.0 * 18.324718 * 1.0 * double(0.1f) / speed(en);
  EXPECT_NEAR(across, expected, 1e-12 * expected);
  const double leaning = ROTATION(*t, en, 1.0, 2.0, 20.0, 1.6, 1.2, 20.0 + 1e-6, ztar);
  EXPECT_NEAR(across, leaning, 1e-6 * expected);
  // In an uneven field the local field is that of the interval above z.
  auto u = uneven_field();
  const double z = 20.0, zt = physics::table_coordinate(z, ztar);
  int k = 0;
  while (u->zfield[k + 1] <= zt) ++k;
  const double local = scale * (u->bzint[k + 1] - u->bzint[k]) / (u->zfield[k + 1] - u->zfield[k]);
  EXPECT_NEAR(ROTATION(*u, en, 0.0, 0.0, z, 0.0, 2.0, z, ztar),
              local * 18.324718 * 2.0 * double(0.1f) / speed(en), 1e-12 * local);
}

TEST(SpinRotation, HugeRotationIsReportedAndKept) {
  auto t = uniform_field(5.0);
  physics::testing::captured_units con;
  const double en = 1.0e-30;
  const double throt = ROTATION(*t, en, 0.0, 0.0, 12.0, 0.0, 0.0, 15.0, 10.0);
  EXPECT_GT(throt, 1.0e9);
  // throt = 7767385784300411, at least 10^15: the exponent form; the energy
  // no longer fits the line.
  EXPECT_EQ(throt, 7767385784300411.0);
  EXPECT_EQ(con.console.lines,
            (std::vector<std::string>{
                "  throt   7.767385784300411E+015 ,  pl    3.00000000000000       en ",
                "  1.000000000000000E-030"}));
}

// --- The bound on the rotations of an element's legs.

namespace {

// Lines of ROTATION's console warning, dropped.
struct quiet_console {
  struct drop final : textout::line_sink {
    void put_line(std::string_view) override {}
  } sink;
  textout::scoped_unit scope{textout::scoped_unit::which::console, sink};
};

// An element like a target cell half (legs between any two of its points,
// also across the beam) and a 4 cm slab behind it (one leg through it),
// with table coordinates from 23.7 mm on a grid every mm from 0 to 1100 mm.
constexpr double ztar = 213.89;
const physics::leg_element cell{ztar, ztar + 41.6, 43.06, 11.12, true, 0.0};
const physics::leg_element slab{ztar + 41.6, ztar + 45.6, 17.44, 16.98, false, 4.0 * (1 - 1e-9)};
const double en20 = physics::energy_from_wavelength(20.0);
const double v20 = physics::speed_from_energy(en20);

// Integral f(k) at k mm.
std::unique_ptr<field_table> mm_table(const std::function<double(int)>& f) {
  auto t = std::make_unique<field_table>();
  for (int k = 0; k < n; ++k) {
    t->zfield[k] = k;
    t->bzint[k] = f(k);
  }
  return t;
}

std::optional<physics::rotation_overflow> bound(const field_table& t,
                                                std::initializer_list<physics::leg_element> e) {
  return physics::first_rotation_overflow(t, std::span(e.begin(), e.size()), ztar, v20);
}

// The z [cm] of table coordinate x [mm].
double z_at(double x) { return ztar + (x - 23.7) / 10.0; }

}  // namespace

// A uniform field: the largest difference of two lookups is that of the
// straight flight through the cell, and the refusal begins exactly where
// that flight's rotation stops being finite.
TEST(RotationBound, SpanRefusalBeginsWhereTheStraightFlightOverflows) {
  quiet_console quiet;
  const auto uniform = [](double b) { return mm_table([b](int k) { return b * k; }); };
  double lo = 1e304, hi = 3e304;  // accepted, refused
  ASSERT_FALSE(bound(*uniform(lo), {cell}));
  ASSERT_TRUE(bound(*uniform(hi), {cell}));
  for (;;) {
    const double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    (bound(*uniform(mid), {cell}) ? hi : lo) = mid;
  }
  const auto r = bound(*uniform(hi), {cell});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->what, physics::rotation_overflow::cause::span);
  EXPECT_EQ(r->low_at, physics::table_coordinate(cell.z_first, ztar));
  EXPECT_EQ(r->high_at, physics::table_coordinate(cell.z_last, ztar));
  const auto straight = [&](double b) {
    return ROTATION(*uniform(b), en20, 1.0, 2.0, cell.z_first, 1.0, 2.0, cell.z_last, ztar);
  };
  EXPECT_TRUE(std::isfinite(straight(lo))) << lo;
  EXPECT_FALSE(std::isfinite(straight(hi))) << hi;
}

// For tables of several shapes scaled to the largest the bound accepts,
// ROTATION stays finite on every leg tried at 20 A: short legs of a few
// doubles of z, legs across the beam, long ones, the straight flight, from
// corner to corner, near the table's steep part and anywhere. Where the
// steep part is one a leg reaches, four times that scale overflows some of
// them: the bound is not more than four times too strict there.
TEST(RotationBound, AcceptedTablesGiveFiniteRotationsOnEveryLeg) {
  quiet_console quiet;
  struct shape {
    const char* what;
    double (*integral)(int k, double scale);
    double steep_at;  // table coordinate [mm]
    bool strictness;  // whether to check how strict the bound is
    void (*grid)(field_table&) = nullptr;
  };
  const shape shapes[] = {
      {"uniform", [](int k, double s) { return s * k; }, 400.0, true},
      {"a step at 30 mm", [](int k, double s) { return k <= 30 ? 0.0 : s; }, 30.5, true},
      {"a step at 100 mm", [](int k, double s) { return k <= 100 ? 0.0 : s; }, 100.5, true},
      {"a step at 430 mm", [](int k, double s) { return k <= 430 ? 0.0 : s; }, 430.5, false},
      {"a field that changes sign", [](int k, double s) { return s * std::fabs(k - 200.0); }, 200.0,
       true},
      // Between two neighbouring doubles only a grid point's own coordinate
      // takes their slope, which no leg need look up.
      {"a step between neighbouring doubles", [](int k, double s) { return k < 100 ? 0.0 : s; },
       99.0, false,
       [](field_table& t) { t.zfield[100] = std::nextafter(99.0, 100.0); }},
  };
  for (const shape& sh : shapes) {
    SCOPED_TRACE(sh.what);
    const auto table = [&](double scale) {
      auto t = mm_table([&](int k) { return sh.integral(k, scale); });
      if (sh.grid) sh.grid(*t);
      return t;
    };
    // The largest accepted scale, halving in the exponent.
    double lo = 1e200, hi = 1e308;
    ASSERT_FALSE(bound(*table(lo), {cell}));
    for (int i = 0; i < 200; ++i) {
      const double mid = std::exp2((std::log2(lo) + std::log2(hi)) / 2);
      (bound(*table(mid), {cell}) ? hi : lo) = mid;
    }
    const auto accepted = table(lo);
    ASSERT_FALSE(physics::first_nonfinite_lookup(*accepted));

    std::mt19937_64 gen(11);
    const double near = z_at(sh.steep_at);
    std::uniform_real_distribution<double> anywhere(cell.z_first, cell.z_last);
    std::uniform_real_distribution<double> close(std::max(cell.z_first, near - 0.1),
                                                 std::min(cell.z_last, near + 0.1));
    // The most negative and the most positive rotation on the legs tried.
    const auto extremes = [&](const field_table& t) {
      double most = 0.0;
      bool finite = true;
      const auto leg = [&](double z1, double z2) {
        if (z2 < z1) std::swap(z1, z2);
        const double th = ROTATION(t, en20, 0.15, -5.0, z1, 5.0, 5.0, z2, ztar);
        finite = finite && std::isfinite(th);
        if (std::isfinite(th)) most = std::max(most, std::fabs(th));
      };
      leg(cell.z_first, cell.z_last);
      for (int i = 0; i < 20000; ++i) {
        const double z1 = i % 2 ? anywhere(gen) : close(gen);
        double z2 = z1;
        switch (i % 6 / 2) {
          case 0:
            for (int m = 1 + int(gen() % 16); m > 0; --m) z2 = std::nextafter(z2, 1e9);
            break;
          case 1:
            break;  // across the beam
          default:
            z2 = anywhere(gen);
        }
        leg(z1, std::min(z2, cell.z_last));
      }
      return finite;
    };
    EXPECT_TRUE(extremes(*accepted)) << "scale " << lo;
    if (sh.strictness) {
      const auto strict = table(4 * lo);
      ASSERT_FALSE(physics::first_nonfinite_lookup(*strict));
      EXPECT_FALSE(extremes(*strict)) << "scale " << 4 * lo;
    }
  }
}

// What the bound names, and tables it accepts.
TEST(RotationBound, NamesTheSpanOrTheIntervalThatOverflows) {
  using cause = physics::rotation_overflow::cause;
  const double a = physics::table_coordinate(cell.z_first, ztar);
  const double b = physics::table_coordinate(cell.z_last, ztar);
  const double c = physics::table_coordinate(slab.z_last, ztar);
  struct row {
    const char* what;
    std::function<double(int)> integral;
    std::optional<physics::rotation_overflow> expected;
  };
  const auto step = [](int at, double j) {
    return [=](int k) { return k <= at ? 0.0 : j; };
  };
  // From `from` to `to` mm at 3.3e305 mG: a span of some 1.5e307 mG mm,
  // beyond a double times 18.324718.
  const auto ramp = [](int from, int to) {
    return [=](int k) { return 3.3e305 * (std::clamp(k, from, to) - from); };
  };
  const row rows[] = {
      {"1e300 mG", [](int k) { return 1e300 * k; }, std::nullopt},
      {"1e305 mG", [](int k) { return 1e305 * k; },
       physics::rotation_overflow{cause::span, 0, a, b, 0}},
      {"-1e305 mG", [](int k) { return -1e305 * k; },
       physics::rotation_overflow{cause::span, 0, b, a, 0}},
      // A step of J over the mm from 30 to 31: across the beam the local
      // field overflows from J = 7.1e305 on; the bound on the mean field of
      // short legs refuses from J = 4.8e305.
      {"a step of 8e305 mG mm", step(30, 8e305),
       physics::rotation_overflow{cause::local_field, 0, 0, 0, 30}},
      {"a step of 6e305 mG mm", step(30, 6e305),
       physics::rotation_overflow{cause::mean_field, 0, 0, 0, 30}},
      {"a step of 4e305 mG mm", step(30, 4e305), std::nullopt},
      // The slab's one leg sees the mean field over the slab.
      {"a step of 3.5e305 mG mm in the slab", step(460, 3.5e305), std::nullopt},
      {"a ramp in the slab", ramp(442, 479), physics::rotation_overflow{cause::span, 1, 0, 0, 0}},
      {"the same ramp beyond the slab", ramp(500, 537), std::nullopt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto t = mm_table(r.integral);
    ASSERT_FALSE(physics::first_nonfinite_lookup(*t));
    const auto got = bound(*t, {cell, slab});
    ASSERT_EQ(got.has_value(), r.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->what, r.expected->what);
    EXPECT_EQ(got->element, r.expected->element);
    if (got->what == cause::span && got->element == 0) {
      EXPECT_EQ(got->low_at, r.expected->low_at);
      EXPECT_EQ(got->high_at, r.expected->high_at);
    } else if (got->what == cause::span) {
      EXPECT_LE(b, std::min(got->low_at, got->high_at));
      EXPECT_LE(std::max(got->low_at, got->high_at), c);
    } else {
      EXPECT_EQ(got->k, r.expected->k);
    }
  }
}
