// What the field table must cover, and the start-up refusal of a table that
// stops short of it.
#include "driver/field_reach.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "driver/picoil.h"
#include "driver/tests/beamline_fixture.h"
#include "driver/upstream.h"
#include "physics/field.h"
#include "physics/target_cells.h"
#include "run_fixture.h"

namespace {

using namespace driver_test;

// The lowest and the highest coordinate, worked out by hand in double
// arithmetic (23.7 in single precision at z = ztar; the sum of the lengths
// from the start plane to the downstream end plane, less ztar = 213.89 cm).
// A 10^7-event run on the sample inputs looked up exactly these two as its
// lowest and highest.
constexpr double entrance = 23.700000762939453;
constexpr double far_end = 939.7000007629399;

struct FieldReach : beamline_fixture {};

// The planes are those that the upstream stage, the cells and the pi-coil
// stage give a neutron flying straight along the axis.
TEST_F(FieldReach, PlanesAreThoseTheStagesGiveAStraightFlight) {
  ASSERT_TRUE(driver::run_upstream(ctx(), *st, r));
  const double ztar = ev().exit.z;
  ev().ztar = ztar;
  ev().exit.z = ztar + physics::cell_length;  // the upstream cell's end plane
  ASSERT_TRUE(driver::run_picoil(ctx(), *st, r));
  ASSERT_EQ(r.rotations.size(), 6u);

  const auto zt = driver::cell_crossing_coordinates();
  EXPECT_EQ(zt[0], entrance);
  EXPECT_EQ(zt[1], physics::table_coordinate(r.rotations[0].z1, ztar));
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r.rotations[k].ztar, ztar);
    EXPECT_EQ(zt[2 + k], physics::table_coordinate(r.rotations[k].z2, ztar));
  }
  EXPECT_EQ(zt[8], physics::table_coordinate(r.rotations[5].z2 + physics::cell_length, ztar));
  EXPECT_EQ(zt[8], far_end);
}

std::string shortest(double v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// A table from `first` to `last` mm (shortest decimal forms), evenly spaced
// between, with the integral of a 1 mG field.
std::string bz_between(const std::string& first, const std::string& last) {
  const double a = std::stod(first), b = std::stod(last);
  std::string zs[1101];
  for (int k = 0; k <= 1100; ++k) zs[k] = shortest(a + (b - a) * k / 1100.0);
  zs[0] = first;
  zs[1100] = last;
  std::string s = " z (mm)\n";
  for (const std::string& z : zs) s += z + "\n";
  s += " integral of Bz (mG mm)\n";
  for (const std::string& z : zs) s += z + "\n";
  return s;
}

// Each edge from both sides. A table that covers the coordinates runs; one
// that does not is refused before any file is written, with the message a
// lookup outside it stops the run with, for the first plane in beam order
// that it misses.
TEST(FieldReachRun, TableIsRefusedAtStartUpUnlessItCoversTheCells) {
  struct row {
    const char* what;
    std::string first, last;
    std::string refused_at;  // empty: the run goes through
  };
  const row rows[] = {
      {"the sample's range", "0", "1100", ""},
      {"enough at the top", "0", "939.701", ""},
      {"from the entrance exactly", "23.700000762939453", "1100", ""},
      {"from 23.7 as a double, below the entrance", "23.7", "1100", ""},
      {"to the far end exactly", "0", "939.7000007629399", ""},
      {"from just above the entrance", "23.700000762939457", "1100", "23.700000762939453"},
      {"starts behind the entrance", "100", "1200", "23.700000762939453"},
      {"to just below the far end", "0", "939.7000007629398", "939.7000007629399"},
      {"ends in the upstream cell", "0", "110", "439.7000007629394"},
      {"ends at the flip point", "0", "482.2", "482.20000076293996"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path dir = make_temp_dir();
    write_inputs(dir);
    write_text(dir / "Bz.dat", bz_between(r.first, r.last));
    const auto before = dir_listing(dir);
    const run_result run = run_in(dir, 1000, at(2, 3, 9, 5, 7, 123));
    if (r.refused_at.empty()) {
      EXPECT_EQ(run.status, 0) << run.error;
      EXPECT_EQ(run.error, "");
      EXPECT_TRUE(fs::exists(dir / "h4435.hbook"));
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.error, "main_EUp: run stopped: INT_BZ: table coordinate z = " + r.refused_at +
                               " mm lies outside the field table of " + (dir / "Bz.dat").string() +
                               ", which covers z = " + r.first + " to " + r.last + " mm\n");
      EXPECT_TRUE(run.console.empty());
      EXPECT_EQ(dir_listing(dir), before);
    }
    fs::remove_all(dir);
  }
}

// A table on the sample's grid, z = 0 to 1100 mm every mm (lines 2 to
// 1102), with the integral f(k) at k mm (lines 1104 to 2204).
std::string bz_of(double (*f)(int)) {
  std::string s = " z (mm)\n";
  for (int k = 0; k <= 1100; ++k) s += std::to_string(k) + "\n";
  s += " integral of Bz (mG mm)\n";
  for (int k = 0; k <= 1100; ++k) s += shortest(f(k)) + "\n";
  return s;
}

// A table on which the rotation of a leg of a run, for a neutron of 20 A,
// can overflow is refused before any file is written, naming the lines
// responsible; a table whose rotations stay finite runs, however large it
// is beyond the cells. The uniform fields' limit is that of the straight
// flight through a cell (1.908e304 mG); a step of J over the mm from 30 to
// 31 mm overflows the local field across the beam from J = 7.1e305 mG mm
// on, and the bound on the mean field of short legs refuses it from 4.8e305.
TEST(FieldReachRun, TableWhoseRotationsCanOverflowIsRefusedAtStartUp) {
  const std::string span =
      "lines 1128 and 1544: the rotation of a 20 A neutron is beyond the range of a double on a "
      "leg from table coordinate 23.700000762939453 to 439.7000007629394 mm: the field integrals "
      "looked up at its ends, next to these lines, differ by more than a double holds once "
      "multiplied by 18.324718 (field-integral section, values 25 and 441)";
  const std::string step =
      "line 1135: the rotation of a 20 A neutron is beyond the range of a double on ";
  const std::string interval =
      " (field-integral section, values 31 and 32, at the coordinates of lines 32 and 33)";
  struct row {
    const char* what;
    double (*integral)(int k);
    std::string refused;  // after the file's name; empty: the run goes through
  };
  const row rows[] = {
      {"1e300 mG", [](int k) { return 1e300 * k; }, ""},
      {"1.90e304 mG", [](int k) { return 1.90e304 * k; }, ""},
      {"1.91e304 mG", [](int k) { return 1.91e304 * k; }, span},
      {"1e305 mG", [](int k) { return 1e305 * k; }, span},
      {"a step of 8e305 mG mm", [](int k) { return k <= 30 ? 0.0 : 8e305; },
       step + "a leg across the beam, without z extent, in the local field between this field "
              "integral and the one before it" + interval},
      {"a step of 6e305 mG mm", [](int k) { return k <= 30 ? 0.0 : 6e305; },
       step + "a leg through the interval between this field integral and the one before it, at "
              "the largest mean field its lookups can give a leg" + interval},
      {"a step of 3e305 mG mm", [](int k) { return k <= 30 ? 0.0 : 3e305; }, ""},
      // Far beyond a double times 18.324718 from one end of the table to
      // the other, but not where the run looks up.
      {"1e305 mG beyond the far end", [](int k) { return k <= 940 ? 0.0 : 1e305 * (k - 940); }, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path dir = make_temp_dir();
    write_inputs(dir);
    write_text(dir / "Bz.dat", bz_of(r.integral));
    const auto before = dir_listing(dir);
    const run_result run = run_in(dir, 1000, at(2, 3, 9, 5, 7, 123));
    if (r.refused.empty()) {
      EXPECT_EQ(run.status, 0) << run.error;
      EXPECT_EQ(run.error, "");
      EXPECT_TRUE(fs::exists(dir / "h4435.hbook"));
      for (const std::string& l : run.console) {
        EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
        EXPECT_NE(l.rfind("  throt  Infinity", 0), 0u) << l;
      }
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.error, "main_EUp: field table file " + (dir / "Bz.dat").string() + ": " +
                               r.refused + "\n");
      EXPECT_TRUE(run.console.empty());
      EXPECT_EQ(dir_listing(dir), before);
    }
    fs::remove_all(dir);
  }
}

}  // namespace
